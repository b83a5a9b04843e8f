import { cleanup, fireEvent, render } from '@testing-library/preact';
import { useRef, useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { arrowKeysAmong, pressable, useFocusOnMount, useFocusTrap } from './focus';

afterEach(cleanup);

const active = () => (document.activeElement as HTMLElement | null)?.dataset.id ?? document.activeElement?.tagName;

function Dialog({ id, initial, children }: { id: string; initial?: string; children?: preact.ComponentChildren }) {
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, { initial });
  return (
    <div ref={box} tabIndex={-1} role="dialog" data-id={id}>
      <button data-id={`${id}-first`}>first</button>
      <input data-id={`${id}-field`} />
      <button data-id={`${id}-last`}>last</button>
      {children}
    </div>
  );
}

function Page({ inner = false }: { inner?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <button data-id="opener" onClick={() => setOpen((o) => !o)}>open</button>
      <button data-id="background">behind</button>
      {open && <Dialog id="outer">{inner && <Dialog id="inner" initial="input" />}</Dialog>}
    </div>
  );
}

const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey });

describe('useFocusTrap', () => {
  it('takes the focus on open, wraps Tab both ways, pulls stray focus back and returns it to the opener', () => {
    const { container } = render(<Page />);
    const opener = container.querySelector<HTMLElement>('[data-id="opener"]')!;
    opener.focus();
    fireEvent.click(opener);
    expect(active()).toBe('outer-first');

    (container.querySelector('[data-id="outer-last"]') as HTMLElement).focus();
    tab();
    expect(active()).toBe('outer-first');
    tab(true);
    expect(active()).toBe('outer-last');
    // Shift+Tab as WebKitGTK reports it from ISO_Left_Tab: no key name, but the code.
    (container.querySelector('[data-id="outer-first"]') as HTMLElement).focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Unidentified', code: 'Tab', shiftKey: true });
    expect(active()).toBe('outer-last');

    (container.querySelector('[data-id="background"]') as HTMLElement).focus();
    expect(active()).toBe('outer-first');

    fireEvent.click(container.querySelector('[data-id="opener"]')!);
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    expect(active()).toBe('opener');
  });

  it('lets only the innermost of two open dialogs hold the focus', () => {
    const { container } = render(<Page inner />);
    const opener = container.querySelector<HTMLElement>('[data-id="opener"]')!;
    opener.focus();
    fireEvent.click(opener);
    expect(active()).toBe('inner-field');
    (container.querySelector('[data-id="inner-last"]') as HTMLElement).focus();
    tab();
    expect(active()).toBe('inner-first');
  });

  it('gives the focus to the fallback when the opener left the page', () => {
    function Host() {
      const [open, setOpen] = useState(true);
      const row = useRef<HTMLDivElement>(null);
      function Popover() {
        const box = useRef<HTMLDivElement>(null);
        useFocusTrap(box, { fallback: () => row.current });
        return (
          <div ref={box}>
            <button data-id="close" onClick={() => setOpen(false)}>close</button>
          </div>
        );
      }
      return (
        <div>
          <div ref={row} tabIndex={0} data-id="row" />
          {open && <Popover />}
        </div>
      );
    }
    const { container } = render(<Host />);
    expect(active()).toBe('close');
    fireEvent.click(container.querySelector('[data-id="close"]')!);
    expect(active()).toBe('row');
  });
});

describe('pressable and arrow keys', () => {
  it('activates on click, Enter and Space, but not on keys meant for a control inside', () => {
    const onPress = vi.fn();
    const { container } = render(
      <div data-id="row" {...pressable(onPress)}>
        <button data-id="inner">inner</button>
      </div>,
    );
    const row = container.querySelector<HTMLElement>('[data-id="row"]')!;
    expect(row.tabIndex).toBe(0);
    fireEvent.click(row);
    fireEvent.keyDown(row, { key: 'Enter' });
    const space = fireEvent.keyDown(row, { key: ' ' });
    fireEvent.keyDown(row, { key: 'a' });
    fireEvent.keyDown(container.querySelector('[data-id="inner"]')!, { key: 'Enter' });
    expect(onPress).toHaveBeenCalledTimes(3);
    expect(space).toBe(false); // Space does not also scroll the page
  });

  it('moves between the items with ArrowUp, ArrowDown, Home and End, and stays at the ends', () => {
    const { container } = render(
      <div onKeyDown={arrowKeysAmong('[data-item]')}>
        {['a', 'b', 'c'].map((id) => (
          <div key={id} data-item data-id={id} tabIndex={0}>
            <button data-id={`${id}-button`}>x</button>
          </div>
        ))}
      </div>,
    );
    const at = (id: string) => container.querySelector<HTMLElement>(`[data-id="${id}"]`)!;
    const cases: Array<[string, string, string]> = [
      ['a', 'ArrowDown', 'b'],
      ['b', 'ArrowUp', 'a'],
      ['a', 'ArrowUp', 'a'],
      ['c', 'ArrowDown', 'c'],
      ['a', 'End', 'c'],
      ['c', 'Home', 'a'],
      ['b-button', 'ArrowDown', 'b-button'],
    ];
    for (const [from, key, to] of cases) {
      at(from).focus();
      fireEvent.keyDown(at(from), { key });
      expect(`${from} ${key} → ${active()}`).toBe(`${from} ${key} → ${to}`);
    }
  });
});

describe('useFocusOnMount', () => {
  function Screen({ name }: { name: string }) {
    const heading = useRef<HTMLHeadingElement>(null);
    useFocusOnMount(heading);
    return (
      <h1 ref={heading} tabIndex={-1} data-id={name}>
        {name}
      </h1>
    );
  }

  it('lands on a new screen when the old focus went away with the old screen, but never takes it from a control', () => {
    function App() {
      const [screen, setScreen] = useState('one');
      return (
        <div>
          {screen === 'one' && (
            <button data-id="next" onClick={() => setScreen('two')}>
              next
            </button>
          )}
          {screen === 'two' && <Screen name="two" />}
          <button data-id="stay" onClick={() => setScreen('three')}>
            stay
          </button>
          {screen === 'three' && <Screen name="three" />}
        </div>
      );
    }
    const { container } = render(<App />);
    const next = container.querySelector<HTMLElement>('[data-id="next"]')!;
    next.focus();
    fireEvent.click(next);
    expect(active()).toBe('two');

    const stay = container.querySelector<HTMLElement>('[data-id="stay"]')!;
    stay.focus();
    fireEvent.click(stay);
    expect(container.querySelector('[data-id="three"]')).not.toBeNull();
    expect(active()).toBe('stay');
  });
});
