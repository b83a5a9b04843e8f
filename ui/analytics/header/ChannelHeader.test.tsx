import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { ChannelHeader } from './ChannelHeader';

const channel = { handle: '@news', name: 'News Daily', subs: 12_345 };
afterEach(cleanup);

// Key presses and focus loss reach the header through the window.
const onWindow = (type: string, init: KeyboardEventInit = {}) =>
  act(() => {
    window.dispatchEvent(type === 'blur' ? new Event('blur') : new KeyboardEvent(type, init));
  });

function setup(syncing = false) {
  const onRefresh = vi.fn();
  const onRange = vi.fn();
  const view = render(
    <ChannelHeader channel={channel} range="30d" syncing={syncing} onRangeChange={onRange} onRefresh={onRefresh} onExport={() => {}} onOpenAds={() => {}} onOpenAtlas={() => {}} />,
  );
  const button = view.container.querySelector('[data-action="refresh"]') as HTMLButtonElement;
  return { ...view, button, onRefresh, onRange };
}

describe('Refresh button', () => {
  it('shows the full re-scan face only while hovered with Ctrl, Shift or Meta held', () => {
    const { button } = setup();
    expect(button.textContent).toBe('Refresh');
    expect(button.title).toBe('Refresh visible posts and pull anything new. Hold Ctrl or ⇧ for a full re-scan.');
    onWindow('keydown', { key: 'Shift', shiftKey: true });
    expect(button.textContent).toBe('Refresh');
    fireEvent.mouseEnter(button);
    expect(button.textContent).toBe('Full re-scan');
    expect(button.title).toMatch(/^Full re-scan: 200 latest posts/);
    expect(button.style.color).toBe('#f5b400');
    onWindow('keyup', { key: 'Shift', shiftKey: false });
    expect(button.textContent).toBe('Refresh');
    onWindow('keydown', { key: 'Meta', metaKey: true });
    expect(button.textContent).toBe('Full re-scan');
    onWindow('keyup', { key: 'Meta', metaKey: false });
    expect(button.textContent).toBe('Refresh');
    onWindow('keydown', { key: 'Control', ctrlKey: true });
    expect(button.textContent).toBe('Full re-scan');
    fireEvent.mouseLeave(button);
    expect(button.textContent).toBe('Refresh');
    fireEvent.mouseEnter(button);
    onWindow('blur');
    expect(button.textContent).toBe('Refresh');
  });

  it('is disabled while syncing, whatever is held', () => {
    const { button } = setup(true);
    onWindow('keydown', { key: 'Shift', shiftKey: true });
    fireEvent.mouseEnter(button);
    expect(button.textContent).toBe('Syncing…');
    expect(button.disabled).toBe(true);
    expect(button.title).toBe('Currently syncing — wait for the current scan to finish.');
  });

  it('hands the click with its modifiers to the refresh', () => {
    const { button, onRefresh } = setup();
    fireEvent.click(button, { shiftKey: true });
    expect(onRefresh.mock.calls[0][0].shiftKey).toBe(true);
  });
});

describe('channel header', () => {
  it('shows the identity line and switches ranges', () => {
    const { container, onRange } = setup();
    expect(container.textContent).toContain('@news · 12.3k subscribers · public channel');
    expect([...container.querySelectorAll('[data-range]')].map((b) => b.textContent)).toEqual(['24h', '7d', '30d', '90d', 'all']);
    fireEvent.click(container.querySelector('[data-range="7d"]')!);
    expect(onRange).toHaveBeenCalledWith('7d');
  });
});
