import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmDialog, TextPromptDialog, type TextPromptConfig } from './dialogs';

function prompt(config: Partial<TextPromptConfig>) {
  const onSubmit = config.onSubmit ?? vi.fn();
  const onClose = vi.fn();
  render(<TextPromptDialog config={{ title: 'Rename', label: 'Name', ...config, onSubmit }} onClose={onClose} />);
  const field = screen.getByLabelText('Name') as HTMLInputElement;
  const save = () => screen.getByRole('button', { name: config.submitLabel ?? 'Save' });
  return { onSubmit, onClose, field, save };
}

describe('TextPromptDialog', () => {
  it.each([[''], ['   ']])('refuses the single-line value %j', (typed) => {
    const { field, save, onSubmit } = prompt({ initialValue: 'x' });
    fireEvent.change(field, { target: { value: typed } });
    expect(save()).toBeDisabled();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('sends a trimmed single-line text on Enter and closes', async () => {
    const { field, onSubmit, onClose } = prompt({});
    fireEvent.change(field, { target: { value: '  Night set  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSubmit).toHaveBeenCalledWith('Night set');
  });

  it('keeps the blanks around a multi-line text', async () => {
    const { field, save, onSubmit } = prompt({ multiline: true });
    fireEvent.change(field, { target: { value: '  line one\nline two  ' } });
    act(() => save().click());
    await waitFor(() => expect(onSubmit).toHaveBeenCalledWith('  line one\nline two  '));
  });

  it('accepts an empty text when allowed', async () => {
    const { save, onSubmit } = prompt({ allowEmpty: true, submitLabel: 'Set' });
    expect(save()).toBeEnabled();
    act(() => save().click());
    await waitFor(() => expect(onSubmit).toHaveBeenCalledWith(''));
  });

  it('disables both buttons while the action runs and stays open when it fails', async () => {
    let fail: () => void = () => {};
    const { field, save, onClose } = prompt({ onSubmit: () => new Promise<void>((_r, reject) => (fail = () => reject(new Error('taken')))) });
    fireEvent.change(field, { target: { value: 'Kit' } });
    act(() => save().click());
    await waitFor(() => expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled());
    expect(save()).toBeDisabled();
    await act(async () => fail());
    expect(onClose).not.toHaveBeenCalled();
    expect(save()).toBeEnabled();
  });
});

describe('ConfirmDialog', () => {
  it('closes after the action and stays open when it fails', async () => {
    const onClose = vi.fn();
    const onConfirm = vi.fn().mockRejectedValueOnce(new Error('busy')).mockResolvedValueOnce(undefined);
    render(<ConfirmDialog config={{ title: 'Remove folder?', message: 'It stays on disk.', onConfirm }} onClose={onClose} />);
    expect(screen.getByText('It stays on disk.')).toBeInTheDocument();
    await act(async () => screen.getByRole('button', { name: 'Delete' }).click());
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => screen.getByRole('button', { name: 'Delete' }).click());
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
