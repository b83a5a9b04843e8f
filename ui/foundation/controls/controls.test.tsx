import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Button, MaskedField, Segmented, Switch, TextField } from '.';
import { useLiveEffect } from '../useAlive';

afterEach(() => {
  cleanup();
});

describe('TextField', () => {
  it('reports each edit, hands Enter to onEnter and keeps other keys for the caller', () => {
    const onInput = vi.fn();
    const onEnter = vi.fn();
    const onKeyDown = vi.fn();
    render(<TextField testId="f" value="" onInput={onInput} onEnter={onEnter} onKeyDown={onKeyDown} />);
    const field = screen.getByTestId('f') as HTMLInputElement;
    fireEvent.input(field, { target: { value: 'abc' } });
    expect(onInput).toHaveBeenLastCalledWith('abc');
    fireEvent.keyDown(field, { key: 'a' });
    expect(onEnter).not.toHaveBeenCalled();
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    field.dispatchEvent(enter);
    expect(onEnter).toHaveBeenCalledTimes(1);
    expect(enter.defaultPrevented).toBe(true);
    expect(onKeyDown).toHaveBeenCalledTimes(2);
  });

  it('keeps Enter\'s default (a form submit) without onEnter', () => {
    render(<TextField testId="f" value="" onInput={() => {}} />);
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    screen.getByTestId('f').dispatchEvent(enter);
    expect(enter.defaultPrevented).toBe(false);
  });

  it('shows the filtered text even when the value it reports does not change', () => {
    function Port() {
      const [port, setPort] = useState('87');
      return <TextField testId="port" value={port} filter={(t) => t.replace(/\D/g, '').slice(0, 5)} onInput={setPort} />;
    }
    render(<Port />);
    const field = screen.getByTestId('port') as HTMLInputElement;
    fireEvent.input(field, { target: { value: '87x' } });
    expect(field.value).toBe('87');
    fireEvent.input(field, { target: { value: '8787123' } });
    expect(field.value).toBe('87871');
  });
});

describe('MaskedField', () => {
  it('never shows its characters and still reports them', () => {
    const onInput = vi.fn();
    render(<MaskedField testId="secret" value="" onInput={onInput} />);
    const field = screen.getByTestId('secret') as HTMLInputElement;
    expect(field.type).toBe('password');
    expect(field.getAttribute('autocomplete')).toBe('off');
    fireEvent.input(field, { target: { value: 'sk-or-v1-x' } });
    expect(onInput).toHaveBeenCalledWith('sk-or-v1-x');
  });
});

describe('Button', () => {
  it('clicks through with the event; a disabled one does not and is dimmed', () => {
    const onClick = vi.fn();
    const { rerender } = render(
      <Button kind="lime" testId="b" onClick={onClick}>
        Go
      </Button>,
    );
    fireEvent.click(screen.getByTestId('b'), { shiftKey: true });
    expect(onClick).toHaveBeenCalledTimes(1);
    expect((onClick.mock.calls[0][0] as MouseEvent).shiftKey).toBe(true);
    rerender(
      <Button kind="lime" testId="b" disabled onClick={onClick}>
        Go
      </Button>,
    );
    const button = screen.getByTestId('b') as HTMLButtonElement;
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(button.disabled).toBe(true);
    expect(button.style.opacity).toBe('0.6');
  });

  it('submits its form only when asked to', () => {
    const onSubmit = vi.fn((e: Event) => e.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <Button kind="ghost" testId="plain">
          Back
        </Button>
        <Button kind="lime" type="submit" testId="submit">
          Add
        </Button>
      </form>,
    );
    fireEvent.click(screen.getByTestId('plain'));
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('submit'));
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });
});

describe('Switch', () => {
  it('says its state and toggles on click; disabled it does not', () => {
    const onToggle = vi.fn();
    const { rerender } = render(<Switch on={false} label="Cloud sync" onToggle={onToggle} />);
    const sw = screen.getByRole('switch', { name: 'Cloud sync' });
    expect(sw.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(sw);
    expect(onToggle).toHaveBeenCalledTimes(1);
    rerender(<Switch on label="Cloud sync" onToggle={onToggle} disabled />);
    expect(sw.getAttribute('aria-checked')).toBe('true');
    fireEvent.click(sw);
    expect(onToggle).toHaveBeenCalledTimes(1);
  });
});

describe('Segmented', () => {
  const OPTIONS = [
    { value: 'a', label: 'A' },
    { value: 'b', label: 'B', disabled: true },
    { value: 'c', label: 'C' },
    { value: 'd', label: 'D' },
  ] as const;

  function Choice({ look }: { look: 'range' | 'pills' }) {
    const [value, setValue] = useState<'a' | 'b' | 'c' | 'd'>('a');
    return <Segmented look={look} label="Pick" dataKey="pick" options={OPTIONS} value={value} onChange={setValue} />;
  }

  const chosen = () => {
    const marked = [...document.querySelectorAll('[data-pick]')].filter((b) => b.getAttribute('aria-pressed') === 'true' || b.getAttribute('aria-checked') === 'true');
    return marked.map((b) => b.getAttribute('data-pick'));
  };

  it.each([
    // look, key pressed on the current (first) segment, the segment chosen after it
    ['range', 'ArrowRight', 'c'],
    ['range', 'ArrowLeft', 'd'],
    ['range', 'ArrowDown', 'a'],
    ['range', 'End', 'd'],
    ['range', 'Home', 'a'],
    ['pills', 'ArrowDown', 'c'],
    ['pills', 'ArrowUp', 'd'],
  ] as const)('%s: %s from the first chooses %s, skipping the disabled one, and the focus goes there', (look, key, expected) => {
    render(<Choice look={look} />);
    const first = document.querySelector('[data-pick="a"]') as HTMLButtonElement;
    first.focus();
    fireEvent.keyDown(first, { key });
    expect(chosen()).toEqual([expected]);
    expect(document.activeElement?.getAttribute('data-pick')).toBe(expected);
  });

  it('is a radio group in the pills look and a row of toggles in the range look', () => {
    const { unmount } = render(<Choice look="pills" />);
    expect(screen.getByRole('radiogroup', { name: 'Pick' })).toBeTruthy();
    expect(screen.getByRole('radio', { name: 'A' }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByRole('radio', { name: 'C' }));
    expect(chosen()).toEqual(['c']);
    unmount();
    render(<Choice look="range" />);
    expect(screen.getByRole('group', { name: 'Pick' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'A' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('offers nothing through a disabled segment; a click on the current one chooses it again', () => {
    const onChange = vi.fn();
    render(<Segmented options={OPTIONS} value="a" onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: 'B' }));
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'A' }));
    fireEvent.click(screen.getByRole('button', { name: 'D' }));
    expect(onChange.mock.calls).toEqual([['a'], ['d']]);
  });
});

describe('useLiveEffect', () => {
  it('applies only the answer of the current run: not one replaced by new inputs, nor one that arrives after the component went', async () => {
    const answers: Array<(text: string) => void> = [];
    const applied = vi.fn();
    function Loader({ id }: { id: number }) {
      useLiveEffect(
        (live) => {
          new Promise<string>((resolve) => answers.push(resolve)).then((t) => live() && applied(id, t));
        },
        [id],
      );
      return null;
    }
    const settle = () => new Promise((r) => setTimeout(r, 0));
    const { rerender, unmount } = render(<Loader id={1} />);
    rerender(<Loader id={2} />);
    answers[1]('new');
    answers[0]('old');
    await settle();
    rerender(<Loader id={3} />);
    unmount();
    answers[2]('late');
    await settle();
    expect(applied.mock.calls).toEqual([[2, 'new']]);
  });
});
