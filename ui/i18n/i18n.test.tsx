import { fireEvent, render, screen } from '@testing-library/preact';
import { act } from 'preact/test-utils';
import { createFakeApi, flush } from '../foundation/bridge/testing';
import { formatCount } from './format';
import { getLang, LanguageProvider, loadLanguage, setLang, suggestedLanguage, t, useLang, type LanguageStore } from './lang';
import { tables, translate } from './translate';

afterEach(() => {
  setLang('en');
});

describe('translate', () => {
  it.each([
    ['en', 'sidebar.channelsCount', { n: 3 }, 'Channels · 3'],
    ['ru', 'sidebar.channelsCount', { n: 3 }, 'Каналы · 3'],
    ['en', 'sidebar.removePrompt', { name: 'A', handle: '@a' }, 'Remove A (@a)?\nCached posts for this channel will be cleared.'],
    ['en', 'sidebar.channelsCount', { n: 12345 }, 'Channels · 12345'],
    ['en', 'sidebar.channelsCountFiltered', { filtered: 2 }, 'Channels · 2 / {total}'],
    ['en', 'sidebar.channelsCount', undefined, 'Channels · {n}'],
    ['en', 'no.such.key', { n: 1 }, 'no.such.key'],
    ['ru', 'no.such.key', undefined, 'no.such.key'],
    // Names every object inherits are keys like any other missing one.
    ['en', 'constructor', undefined, 'constructor'],
    ['ru', 'toString', undefined, 'toString'],
    ['en', '__proto__', undefined, '__proto__'],
    ['ru', 'hasOwnProperty', { n: 1 }, 'hasOwnProperty'],
    ['en', 'posts.feedCountFiltered', { rendered: 40, filtered: 55, total: 300 }, 'Posts feed · 40 / 55 of 300'],
  ] as const)('%s %s %j → %j', (lang, key, params, text) => {
    expect(translate(lang, key, params)).toBe(text);
  });

  it('fills a marker that occurs twice', () => {
    tables.en['test.twice'] = '{n} and {n}';
    try {
      expect(translate('en', 'test.twice', { n: 7 })).toBe('7 and 7');
    } finally {
      delete tables.en['test.twice'];
    }
  });

  it('falls back to English for a key missing from the active table', () => {
    const kept = tables.ru['header.export'];
    delete tables.ru['header.export'];
    try {
      expect(translate('ru', 'header.export')).toBe('Export');
    } finally {
      tables.ru['header.export'] = kept;
    }
  });
});

describe('formatCount', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [9999, '9,999'],
    [10000, '10.0k'],
    [12345, '12.3k'],
    [999999, '1000.0k'],
    [1000000, '1.00M'],
    [1234567, '1.23M'],
    [-12345, '-12.3k'],
    [Number.NaN, '—'],
    [undefined, '—'],
  ])('%s → %j', (n, text) => {
    expect(formatCount(n)).toBe(text);
  });
});

describe('active language', () => {
  /** The context's switch, as a screen below the provider holds it. */
  function chooser(store: LanguageStore) {
    let choose!: (code: string) => void;
    function Grab() {
      choose = useLang().setLang;
      return null;
    }
    render(
      <LanguageProvider store={store}>
        <Grab />
      </LanguageProvider>,
    );
    return (code: string) => act(() => choose(code));
  }

  it('switches only to supported codes and stores the switch', async () => {
    const { ipc, api } = createFakeApi();
    const choose = chooser(api.store);
    await choose('ru');
    expect(getLang()).toBe('ru');
    expect(t('header.refresh')).toBe('Обновить');
    await choose('de');
    expect(getLang()).toBe('ru');
    await flush();
    expect(ipc.store.get('language')).toBe('ru');
    expect(ipc.calls.filter((c) => c.cmd === 'store_set')).toHaveLength(1);
  });

  it('ignores a failed write', async () => {
    const { ipc, api } = createFakeApi();
    ipc.commands.store_set = () => {
      throw new Error('disk full');
    };
    await chooser(api.store)('ru');
    await flush();
    expect(getLang()).toBe('ru');
  });

  it.each([
    ['ru', 'ru', 'ru'],
    ['en', 'en', 'en'],
    ['de', null, 'en'],
    [undefined, null, 'en'],
  ])('start-up with stored %j gives %j', async (stored, result, activeAfter) => {
    const { ipc, api } = createFakeApi();
    if (stored !== undefined) ipc.store.set('language', stored);
    expect(await loadLanguage(api.store)).toBe(result);
    expect(getLang()).toBe(activeAfter);
  });

  it('falls back to English without the picker when the read fails', async () => {
    setLang('ru');
    const { ipc, api } = createFakeApi();
    ipc.commands.store_get = () => {
      throw new Error('engine down');
    };
    expect(await loadLanguage(api.store)).toBe('en');
    expect(getLang()).toBe('en');
  });

  it.each([
    ['ru-RU', 'ru'],
    ['RU', 'ru'],
    ['en-US', 'en'],
    ['uk-UA', 'en'],
    ['', 'en'],
    [undefined, 'en'],
  ])('suggests %j → %j', (tag, lang) => {
    expect(suggestedLanguage(tag)).toBe(lang);
  });
});

describe('language context', () => {
  function Label() {
    const { t: tr } = useLang();
    return <span data-testid="label">{tr('header.refresh')}</span>;
  }
  function Switcher() {
    const { lang, setLang: choose } = useLang();
    return <button onClick={() => choose(lang === 'en' ? 'ru' : 'en')}>{lang}</button>;
  }

  it('re-renders every text when the language switches', async () => {
    render(
      <LanguageProvider initial="ru">
        <div>
          <Label />
          <Switcher />
        </div>
      </LanguageProvider>,
    );
    expect(screen.getByTestId('label').textContent).toBe('Обновить');
    fireEvent.click(screen.getByText('ru'));
    await flush();
    expect(screen.getByTestId('label').textContent).toBe('Refresh');
    await act(() => setLang('ru'));
    expect(screen.getByTestId('label').textContent).toBe('Обновить');
  });

  it('starts in English when given an unsupported code', () => {
    setLang('ru');
    render(
      <LanguageProvider initial="xx">
        <Label />
      </LanguageProvider>,
    );
    expect(screen.getByTestId('label').textContent).toBe('Refresh');
  });
});

describe('language provider remounts', () => {
  function Label() {
    return <span data-testid="label">{useLang().t('header.refresh')}</span>;
  }

  it('keeps a switch made inside it when a screen change mounts it again', async () => {
    const first = render(
      <LanguageProvider initial="en">
        <Label />
      </LanguageProvider>,
    );
    await act(() => setLang('ru'));
    first.unmount();
    render(
      <LanguageProvider initial="en">
        <Label />
      </LanguageProvider>,
    );
    expect(screen.getByTestId('label').textContent).toBe('Обновить');
  });
});
