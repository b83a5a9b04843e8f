import { fireEvent, render, screen, cleanup } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../../i18n';
import type { ChannelRecord } from '../types';
import { Sidebar, type SidebarProps } from './Sidebar';
import { tagKeyAction, tagSuggestions } from './tagEditor';
import { topicTooltip, topicsFor } from './topics';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  setLang('en');
});

const rec = (handle: string, name: string, extra: Partial<ChannelRecord> = {}): ChannelRecord => ({
  handle,
  name,
  subs: 1200,
  delta: '+0',
  unread: 0,
  ...extra,
});

function renderSidebar(over: Partial<SidebarProps> = {}) {
  const props: SidebarProps = {
    channels: [],
    selectedHandle: null,
    selectedTag: null,
    status: 'live',
    account: { phone: '+7 912 345 67 89', apiId: '1', apiHash: 'h', authorized: true },
    lastSync: null,
    backgroundScan: null,
    onSelectChannel: vi.fn(),
    onSelectTag: vi.fn(),
    onAdd: vi.fn(),
    onRemove: vi.fn(),
    onUpdateChannel: vi.fn(),
    onOpenSettings: vi.fn(),
    onSignOut: vi.fn(),
    ...over,
  };
  const view = render(<Sidebar {...props} />);
  return { props, view };
}

describe('tag suggestions and keys', () => {
  const known = ['art', 'news', 'newsletters', 'tech', 'work', 'world', 'workshop', 'wow', 'two'];
  it('offers known tags containing the normalised text and not on the channel, at most six, in order', () => {
    expect(tagSuggestions(known, ['news'], ' NEWS ')).toEqual(['newsletters']);
    expect(tagSuggestions(known, [], 'w')).toEqual(['news', 'newsletters', 'work', 'world', 'workshop', 'wow']);
    expect(tagSuggestions(known, [], '  ')).toEqual([]);
  });

  it.each([
    ['Enter', 'Work', [], 0, { kind: 'add', text: 'Work' }],
    [',', 'Work', [], 0, { kind: 'add', text: 'Work' }],
    ['Enter', 'wo', ['work', 'world'], 1, { kind: 'add', text: 'world' }],
    ['Enter', 'wo', ['work'], 3, { kind: 'add', text: 'work' }],
    ['Tab', 'wo', ['work', 'world'], 0, { kind: 'add', text: 'work' }],
    ['Tab', 'zz', [], 0, { kind: 'none' }],
    ['ArrowDown', 'wo', ['work', 'world'], 1, { kind: 'highlight', index: 0 }],
    ['ArrowUp', 'wo', ['work', 'world'], 0, { kind: 'highlight', index: 1 }],
    ['ArrowDown', 'zz', [], 0, { kind: 'none' }],
    ['Escape', '', [], 0, { kind: 'close' }],
    ['a', '', [], 0, { kind: 'none' }],
  ] as const)('%s with %j and %j (highlight %d)', (key, field, suggestions, highlight, action) => {
    expect(tagKeyAction(key, field, [...suggestions], highlight)).toEqual(action);
  });
});

describe('topic chip', () => {
  it('falls back to the lower-cased bare handle and lists every topic with its weight', () => {
    const topics = [
      { name: 'Tech', weight: 0.614 },
      { name: 'AI', weight: 0.2 },
    ];
    expect(topicsFor({ '@abc': topics }, '@@ABC')).toBe(topics);
    expect(topicTooltip(topics)).toBe('Тематика канала: Tech 61%, AI 20%');
    expect(topicTooltip(topics.slice(0, 1))).toBe('Тематика канала');
  });
});

describe('Sidebar', () => {
  const five = [
    rec('@daily_news', 'Daily'),
    rec('@b', 'World News'),
    rec('@c', 'Cats'),
    rec('@d', 'Dogs'),
    rec('@e', 'Eels'),
  ];

  it('counts filtered channels against the total while the filter holds text', () => {
    renderSidebar({ channels: five });
    expect(screen.getByTestId('channels-heading').textContent).toBe('Channels · 5');
    fireEvent.input(screen.getByTestId('channel-filter'), { target: { value: 'news' } });
    expect(screen.getByTestId('channels-heading').textContent).toBe('Channels · 2 / 5');
    expect(screen.getAllByTestId('channel-row').map((r) => r.dataset.handle)).toEqual(['@daily_news', '@b']);
  });

  it('removes a channel only after the confirmation box says yes', () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const { props } = renderSidebar({ channels: [rec('@a', 'Alpha')] });
    fireEvent.mouseEnter(screen.getByTestId('channel-row'));
    fireEvent.click(screen.getByTestId('remove-channel'));
    expect(props.onRemove).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('remove-channel'));
    expect(confirm).toHaveBeenLastCalledWith('Remove Alpha (@a)?\nCached posts for this channel will be cleared.');
    expect(props.onRemove).toHaveBeenCalledWith('@a');
    expect(props.onSelectChannel).not.toHaveBeenCalled();
  });

  it('shows the thirty-day change signed and hides it while hovered', () => {
    const now = Date.now();
    renderSidebar({
      channels: [
        rec('@up', 'Up', { subs: 25_000, subsHistory: [[now - 1000, 12_000], [now, 25_000]] }),
        rec('@down', 'Down', { subs: 100, subsHistory: [[now - 1000, 150], [now, 100]] }),
      ],
    });
    const [up, down] = screen.getAllByTestId('channel-row');
    expect(up.textContent).toContain('+13.0k');
    expect(down.textContent).toContain('-50');
    fireEvent.mouseEnter(up);
    expect(up.textContent).not.toContain('+13.0k');
  });

  it('edits tags from the keyboard: Enter adds the normalised text, "," adds too, Esc closes', () => {
    const channels = [rec('@a', 'Alpha', { tags: ['x'] }), rec('@b', 'Beta', { tags: ['workshop'] })];
    const onUpdateChannel = vi.fn();
    const { view } = renderSidebar({ channels, onUpdateChannel });
    fireEvent.mouseEnter(screen.getAllByTestId('channel-row')[0]);
    fireEvent.click(screen.getByTestId('edit-tags'));
    const field = screen.getByPlaceholderText('Add tag…') as HTMLInputElement;
    expect(document.activeElement).toBe(field);

    fireEvent.input(field, { target: { value: 'Work' } });
    expect(screen.getByRole('option').textContent).toBe('#workshop');
    expect(screen.getByTestId('tag-editor').textContent).toContain('↵ or , to add · ↑↓ Tab to pick · Esc to close');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onUpdateChannel).toHaveBeenLastCalledWith('@a', { tags: ['x', 'workshop'] });
    expect(field.value).toBe('');

    fireEvent.input(field, { target: { value: ' Zed ' } });
    const comma = fireEvent.keyDown(field, { key: ',' });
    expect(comma).toBe(false); // the comma is never typed into the field
    expect(onUpdateChannel).toHaveBeenLastCalledWith('@a', { tags: ['x', 'zed'] });

    fireEvent.click(screen.getByTitle('Remove #x'));
    expect(onUpdateChannel).toHaveBeenLastCalledWith('@a', { tags: [] });
    expect(screen.queryByTestId('tag-editor')).not.toBeNull();

    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByTestId('tag-editor')).toBeNull();
    view.unmount();
  });

  it('picks suggestions with the arrows and Tab, returning the highlight to the first when the list shrinks', () => {
    const channels = [rec('@a', 'Alpha'), rec('@b', 'Beta', { tags: ['work', 'world', 'wiki'] })];
    const onUpdateChannel = vi.fn();
    renderSidebar({ channels, onUpdateChannel });
    fireEvent.mouseEnter(screen.getAllByTestId('channel-row')[0]);
    fireEvent.click(screen.getByTestId('edit-tags'));
    const field = screen.getByPlaceholderText('Add tag…');
    const highlighted = () => screen.getAllByRole('option').find((o) => o.getAttribute('aria-selected') === 'true')?.textContent;

    fireEvent.input(field, { target: { value: 'w' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['#wiki', '#work', '#world']);
    expect(highlighted()).toBe('#wiki');
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    expect(highlighted()).toBe('#world');
    fireEvent.input(field, { target: { value: 'wor' } });
    expect(highlighted()).toBe('#work');
    fireEvent.input(field, { target: { value: 'w' } });
    expect(highlighted()).toBe('#wiki');
    fireEvent.input(field, { target: { value: 'wor' } });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.input(field, { target: { value: 'wo' } });
    expect(highlighted()).toBe('#world');
    fireEvent.keyDown(field, { key: 'Tab' });
    expect(onUpdateChannel).toHaveBeenLastCalledWith('@a', { tags: ['world'] });
  });

  it('closes the tag editor when its channel leaves the list or on a press outside', () => {
    const channels = [rec('@a', 'Alpha'), rec('@b', 'Beta')];
    const { view, props } = renderSidebar({ channels });
    fireEvent.mouseEnter(screen.getAllByTestId('channel-row')[0]);
    fireEvent.click(screen.getByTestId('edit-tags'));
    fireEvent.mouseDown(screen.getByTestId('sidebar-footer'));
    expect(screen.queryByTestId('tag-editor')).toBeNull();

    fireEvent.mouseEnter(screen.getAllByTestId('channel-row')[0]);
    fireEvent.click(screen.getByTestId('edit-tags'));
    view.rerender(<Sidebar {...props} channels={[channels[1]]} />);
    expect(screen.queryByTestId('tag-editor')).toBeNull();
    view.rerender(<Sidebar {...props} channels={channels} />);
    expect(screen.queryByTestId('tag-editor')).toBeNull();
  });

  it('lists groups with their counts and selects a tag on click', () => {
    const { props } = renderSidebar({
      channels: [rec('@a', 'A', { tags: ['Tech', 'art'] }), rec('@b', 'B', { tags: ['tech'] })],
    });
    expect(screen.getByTestId('groups').textContent).toBe('Groups · 2#art1#tech2');
    fireEvent.click(screen.getAllByTestId('group-row')[1]);
    expect(props.onSelectTag).toHaveBeenCalledWith('tech');
  });

  it('masks the phone until hovered, offers "log in" to a demo account and switches language', () => {
    renderSidebar({ account: { phone: '+7 912 345 67 89', demo: true, authorized: true }, status: 'expired' });
    const phone = screen.getByTestId('session-phone');
    expect(phone.textContent).toBe('+7' + '•'.repeat(14));
    fireEvent.mouseEnter(phone);
    expect(phone.textContent).toBe('+7 912 345 67 89');
    expect(screen.getByTestId('sign-out').textContent).toBe('log in');
    expect(screen.getByTestId('sidebar-footer').textContent).toContain('session expired');
    fireEvent.click(screen.getByTestId('lang-ru'));
    expect(screen.getByTestId('sign-out').textContent).not.toBe('log in');
    expect(screen.getByTestId('status-badge').textContent).toBe('EXPIRED');
  });

  it('shows the background scan with its bar width', () => {
    renderSidebar({ backgroundScan: { handle: '@a', total_so_far: 1500, cap: 5000 } });
    const bg = screen.getByTestId('bg-sync');
    expect(bg.textContent).toBe('bg sync @a · 1,500/5,000');
    expect(screen.getByTestId('bg-sync-bar').style.width).toBe('30%');
  });

  it('shows the wait of a background pass held by a flood wait', () => {
    renderSidebar({ backgroundScan: { handle: '@a', total_so_far: 200, cap: 5000, wait_seconds: 30 } });
    expect(screen.getByTestId('bg-sync').textContent).toBe('bg sync @a · 200/5,000 · waiting 30s');
  });
});

describe('refresh of every channel', () => {
  it('starts from its button, then shows how far it is in the chosen language and disables the button', () => {
    const onRefreshAll = vi.fn();
    const { view } = renderSidebar({ channels: [rec('@a', 'A')], onRefreshAll, refreshAll: { running: false, done: 0, total: 0, failed: 0 } });
    const button = screen.getByRole('button', { name: 'Refresh all channels' });
    fireEvent.click(button);
    expect(onRefreshAll).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('refresh-all-progress')).toBeNull();

    view.rerender(<Sidebar {...renderProps({ onRefreshAll, refreshAll: { running: true, done: 37, total: 100, failed: 2 } })} />);
    expect(screen.getByRole('status').textContent).toBe('Refreshing 37 / 100 · 2 failed');
    expect((screen.getByTestId('refresh-all') as HTMLButtonElement).disabled).toBe(true);

    setLang('ru');
    view.rerender(<Sidebar {...renderProps({ onRefreshAll, refreshAll: { running: true, done: 38, total: 100, failed: 0 } })} />);
    expect(screen.getByRole('status').textContent).toBe('Обновление 38 / 100');
    expect(screen.getByRole('button', { name: 'Обновить все каналы' })).toBeTruthy();
  });

  it('has no control where nothing can start one', () => {
    renderSidebar({ channels: [rec('@a', 'A')] });
    expect(screen.queryByTestId('refresh-all')).toBeNull();
  });
});

function renderProps(over: Partial<SidebarProps>): SidebarProps {
  return {
    channels: [rec('@a', 'A')],
    selectedHandle: null,
    selectedTag: null,
    status: 'live',
    account: null,
    lastSync: null,
    backgroundScan: null,
    onSelectChannel: vi.fn(),
    onSelectTag: vi.fn(),
    onAdd: vi.fn(),
    onRemove: vi.fn(),
    onUpdateChannel: vi.fn(),
    onOpenSettings: vi.fn(),
    onSignOut: vi.fn(),
    ...over,
  };
}
