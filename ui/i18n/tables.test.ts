import { en } from './en';
import { ru } from './ru';
import { placeholdersOf } from './translate';

describe('the two text tables', () => {
  it('hold the same keys', () => {
    expect(Object.keys(ru).sort()).toEqual(Object.keys(en).sort());
  });

  it.each([
    ['en', en],
    ['ru', ru],
  ] as const)('%s has no settings group: the Settings dialog speaks fixed English', (_lang, table) => {
    expect(Object.keys(table).filter((key) => key.startsWith('settings.'))).toEqual([]);
  });

  it('use the same placeholders for every key', () => {
    const differing = Object.keys(en)
      .map((key) => [key, placeholdersOf(en[key as keyof typeof en]), placeholdersOf(ru[key as keyof typeof ru])] as const)
      .filter(([, a, b]) => a.join() !== b.join());
    expect(differing).toEqual([]);
  });

  it('use only the known placeholder names', () => {
    const known = ['n', 'filtered', 'total', 'name', 'handle', 'range', 'rendered', 'count', 'v', 'sr', 'forwards', 'current', 'sec', 'phone'];
    const used = new Set(Object.values(en).flatMap(placeholdersOf));
    expect([...used].filter((name) => !known.includes(name))).toEqual([]);
  });

  it('translate every text: no Russian text is left equal to its English one, apart from names', () => {
    const sameByDesign = ['adAssistant.sort.sr', 'login.api.idLabel', 'login.api.hashLabel', 'login.api.blurbAfter'];
    const untranslated = Object.keys(en).filter(
      (key) => !sameByDesign.includes(key) && en[key as keyof typeof en] === ru[key as keyof typeof ru],
    );
    expect(untranslated).toEqual([]);
  });

  it.each([
    ['sidebar.channelsCount', 'Каналы · {n}'],
    ['sidebar.lastSync.minutes', '{n} мин назад'],
    ['sidebar.status.expired', 'сессия истекла'],
    ['sidebar.removePrompt', 'Удалить {name} ({handle})?\nКеш постов этого канала будет очищен.'],
    ['header.subscribers', '{n} подписчиков'],
    ['header.refresh', 'Обновить'],
    ['posts.feedCountFiltered', 'Лента постов · {rendered} / {filtered} из {total}'],
    ['topPostsView.countLabel', '{count} постов · {range}'],
    ['adAssistant.verdict.excellent', 'ОТЛИЧНЫЙ КРЕАТИВ'],
    ['login.stepLabel', 'Шаг {current} из {total}'],
    ['login.error.floodWait', 'Слишком много попыток. Подожди {sec} сек и попробуй снова.'],
    ['login.skipDemo', 'Пропустить (демо)'],
    ['login.brandSetup', 'Korvane · Настройка'],
    ['empty.heroTitle', 'Добавь свой первый канал'],
    ['empty.addingBtn', 'Добавляем…'],
  ] as const)('ru %s is %j', (key, text) => {
    expect(ru[key]).toBe(text);
  });

  it.each([
    ['sidebar.removePrompt', 'Remove {name} ({handle})?\nCached posts for this channel will be cleared.'],
    ['login.heroTitle', 'Connect your\nTelegram account'],
    ['login.api.blurbBefore', 'Get these from '],
    ['login.api.blurbAfter', ' → API development tools.'],
    ['empty.heroBlurbBefore', 'Add any public Telegram channel by its '],
    ['posts.empty.refreshHint', 'Click "Refresh" to fetch posts from this channel'],
    ['header.refresh.syncing', 'Syncing…'],
    ['posts.loading', 'Loading posts...'],
  ] as const)('en %s is %j', (key, text) => {
    expect(en[key]).toBe(text);
  });
});
