import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

describe('ErrorBoundary', () => {
  it('replaces the page with the error, logs it, and draws again on Retry', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    let broken = true;
    function Page() {
      if (broken) throw new Error('cannot read the waveform');
      return <p>page is back</p>;
    }
    render(
      <ErrorBoundary>
        <Page />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Something went wrong')).toBeInTheDocument();
    expect(screen.getByText('cannot read the waveform')).toBeInTheDocument();
    expect(log.mock.calls.some((c) => c[0] === '[ErrorBoundary] uncaught render error:')).toBe(true);
    broken = false;
    act(() => screen.getByRole('button', { name: 'Retry' }).click());
    expect(screen.getByText('page is back')).toBeInTheDocument();
  });
});
