import { fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeProgram } from '../../test/fakeProgram';
import { renderInFrame } from '../../test/renderFrame';
import { DuplicateChecker, duplicateSummary } from './DuplicateChecker';
import { ThirdPartyLibraries } from './ThirdPartyLibraries';

afterEach(() => vi.unstubAllGlobals());

const EMPTY = 'No known sample libraries detected in default locations.';

describe('Import third-party libraries', () => {
  it.each([
    ['no tool installed', () => [{ name: 'Splice', path: '/h/Splice', exists: false }]],
    ['an absent reply', () => null],
    ['a failed detection', () => {
      throw new Error('no home folder');
    }],
  ])('shows only the empty text for %s', async (_name, detect) => {
    fakeProgram({ 'library/DetectThirdPartyLibraries': detect });
    renderInFrame(<ThirdPartyLibraries />);
    await screen.findByText(EMPTY);
    expect(screen.queryByRole('button', { name: 'Import' })).toBeNull();
  });

  it('lists the existing entries in reply order and imports one again on each click', async () => {
    const p = fakeProgram({
      'library/DetectThirdPartyLibraries': () => [
        { name: 'Splice', path: '/h/Splice', exists: true },
        { name: 'Loopcloud', path: '/h/Documents/Loopcloud', exists: false },
        { name: 'AKAI MPC', path: '/h/Documents/MPC', exists: true },
      ],
      'library/AddFolder': () => null,
    });
    renderInFrame(<ThirdPartyLibraries />);
    await screen.findByText('Splice');
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'Splice/h/SpliceImport',
      'AKAI MPC/h/Documents/MPCImport',
    ]);
    const mpc = screen.getAllByRole('button', { name: 'Import' })[1];
    fireEvent.click(mpc);
    await screen.findByText('Importing /h/Documents/MPC');
    fireEvent.click(mpc);
    await waitFor(() => expect(p.calls.filter((c) => c.method === 'AddFolder')).toHaveLength(2));
    expect(p.calls.filter((c) => c.method === 'AddFolder').map((c) => c.args)).toEqual([['/h/Documents/MPC'], ['/h/Documents/MPC']]);
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
  });

  it('shows no notice when the import fails', async () => {
    fakeProgram({
      'library/DetectThirdPartyLibraries': () => [{ name: 'Splice', path: '/h/Splice', exists: true }],
      'library/AddFolder': () => {
        throw new Error('not a folder');
      },
    });
    renderInFrame(<ThirdPartyLibraries />);
    fireEvent.click(await screen.findByRole('button', { name: 'Import' }));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByText(/Importing|not a folder/)).toBeNull();
  });
});

describe('Duplicate checker', () => {
  const sample = (id: number) => ({ id, path: `/s/${id}.wav` });

  it.each([
    [[], '0 group(s), 0 files.'],
    [[{ samples: [1, 2] }, { samples: [1, 2, 3] }], '2 group(s), 5 files.'],
  ])('summarises %j', (groups, want) => {
    expect(duplicateSummary(groups as { samples: unknown[] }[] as never)).toBe(want);
  });

  it('says nothing until a scan has answered, then the notice and the line', async () => {
    fakeProgram({
      'library/FindDuplicates': () => [
        { hash: 'a1', samples: [sample(1), sample(2)] },
        { hash: 'b2', samples: [sample(3), sample(4), sample(5)] },
      ],
    });
    renderInFrame(<DuplicateChecker />);
    expect(screen.queryByText(/group\(s\),/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Scan for duplicates' }));
    await screen.findByText('2 duplicate group(s) found');
    expect(screen.getByText('2 group(s), 5 files.')).toBeInTheDocument();
  });

  it('counts an absent reply as no groups', async () => {
    fakeProgram({ 'library/FindDuplicates': () => null });
    renderInFrame(<DuplicateChecker />);
    fireEvent.click(screen.getByRole('button', { name: 'Scan for duplicates' }));
    await screen.findByText('0 duplicate group(s) found');
    expect(screen.getByText('0 group(s), 0 files.')).toBeInTheDocument();
  });

  it('leaves the page as it was when the scan fails', async () => {
    let fail = false;
    fakeProgram({
      'library/FindDuplicates': () => {
        if (fail) throw new Error('database is locked');
        return [{ hash: 'a1', samples: [sample(1), sample(2)] }];
      },
    });
    renderInFrame(<DuplicateChecker />);
    const button = screen.getByRole('button', { name: 'Scan for duplicates' });
    fireEvent.click(button);
    await screen.findByText('1 group(s), 2 files.');
    fail = true;
    fireEvent.click(button);
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByText('1 group(s), 2 files.')).toBeInTheDocument();
    expect(screen.queryByText(/database is locked/)).toBeNull();
  });
});
