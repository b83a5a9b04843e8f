'use strict';
// The simulated Telegram's public channels. Figures are as of the world's
// anchor date; the world grows them forward and backward in time from there.
// Texts are built from each topic's lines, with {a} {b} {c} drawn from the
// channel's word lists, {n} a small number, {d} a digit, {h}:{mm} a time of
// day and {pct} a percentage.

const CHANNELS = [
  {
    handle: 'techpulse_daily', title: 'TechPulse Daily', lang: 'en', tz: -5,
    description: 'Daily tech news without the hype: gadgets, chips, apps and the companies behind them. Ads: @techpulse_ads',
    subs: 184200, growth: 0.0011, reach: 0.21, sr: 0.006, er: 0.017, cadence: 9, history: 5200,
    media: 0.38, links: 0.5, admin: false, idBase: 21400, hue: 205,
    site: 'techpulse-daily.news',
    emoji: [['👍', 38], ['🔥', 22], ['❤', 12], ['🤔', 14], ['👏', 6], ['🤯', 8]],
    fill: {
      a: ['Apple', 'Samsung', 'Google', 'Nothing', 'Xiaomi', 'Framework', 'Valve', 'Sony', 'Qualcomm', 'Nvidia'],
      b: ['phone', 'laptop', 'handheld', 'headset', 'tablet', 'smartwatch', 'router', 'e-reader'],
      c: ['battery life', 'repairability', 'the price', 'the display', 'thermals', 'the camera', 'software updates'],
    },
    topics: [
      { id: 'gadgets', name: 'Gadgets', weight: 4, mult: 1.1, lines: [
        '{a} just announced a new {b}, and the headline feature is {c}.',
        'Hands-on: the {a} {b} gets {c} right, everything else is fine.',
        'Leak: {a} is preparing a cheaper {b} for spring, {n} markets at launch.',
        'Our review of the {a} {b} is live. Short version: buy it for {c}.',
      ] },
      { id: 'chips', name: 'Chips', weight: 2, mult: 1.0, lines: [
        '{a} says its next chip is {pct}% faster at the same power.',
        'Benchmarks of the new {a} silicon are out: single-core up {pct}%.',
        'TSMC capacity is booked for {n} months; {a} got the biggest share.',
      ] },
      { id: 'apps', name: 'Apps & software', weight: 3, mult: 0.9, lines: [
        'Update {d}.{d} brings a redesigned settings app and fixes {c}.',
        '{a} quietly removed a feature people loved. Here is how to get it back.',
        'Five apps we actually use every day, {n} of them free.',
        'The beta is out: {pct}% of testers report better {c}.',
      ] },
      { id: 'industry', name: 'Industry', weight: 2, mult: 1.25, lines: [
        '{a} cuts {pct}% of its hardware team, according to people familiar with the plans.',
        'Regulators open a new case against {a} over app store fees.',
        '{a} and {a} settle their patent fight after {n} years.',
      ] },
    ],
    pinnedText: '📌 Welcome to TechPulse Daily!\nOne post per story, sources always linked. Tips and ads: @techpulse_ads\nhttps://techpulse-daily.news/about',
  },
  {
    handle: 'market_brief', title: 'Market Brief', lang: 'en', tz: -5,
    description: 'Markets in five minutes a day. Stocks, rates, commodities. Not investment advice.',
    subs: 92600, growth: 0.0007, reach: 0.26, sr: 0.009, er: 0.011, cadence: 7, history: 4100,
    media: 0.3, links: 0.55, admin: false, idBase: 8800, hue: 140,
    site: 'marketbrief.example.org',
    emoji: [['👍', 45], ['🔥', 10], ['❤', 6], ['🤔', 25], ['👏', 8], ['🤯', 6]],
    fill: {
      a: ['S&P 500', 'Nasdaq', 'Dow', 'Brent', 'gold', 'the dollar', 'the yen', 'bitcoin', 'copper'],
      b: ['the Fed', 'the ECB', 'the Bank of Japan', 'the Bank of England'],
      c: ['earnings', 'inflation data', 'the jobs report', 'bond yields', 'guidance'],
    },
    topics: [
      { id: 'stocks', name: 'Stocks', weight: 4, mult: 1.0, lines: [
        '📈 {a} closes up {d}.{d}% as {c} beat expectations.',
        '📉 {a} slips {d}.{d}%: investors look past {c}.',
        'Pre-market: futures flat ahead of {c}. Watch {a}.',
      ] },
      { id: 'rates', name: 'Rates', weight: 3, mult: 1.2, lines: [
        '{b} holds rates and signals {n} cuts this year.',
        'Ten-year yields at {d}.{d}% after {c}. Mortgage rates follow.',
        'What {b} said today, in four bullet points.',
      ] },
      { id: 'commodities', name: 'Commodities', weight: 2, mult: 0.9, lines: [
        '{a} at a {n}-month high. Supply worries are back.',
        'Chart of the day: {a} versus {c} since 2020.',
      ] },
      { id: 'macro', name: 'Macro', weight: 2, mult: 1.1, lines: [
        'Inflation came in at {d}.{d}%, {pct}% of economists expected higher.',
        'Weekly wrap: {a} led, {a} lagged, {c} decided the week.',
      ] },
    ],
    pinnedText: '📌 How to read Market Brief: one morning note, one evening wrap, charts in between. Nothing here is investment advice.',
  },
  {
    handle: 'indie_dev_notes', title: 'Indie Dev Notes', lang: 'en', tz: 1,
    description: 'Building a small game studio in public: devlogs, numbers, mistakes. By the team behind Lantern Keep.',
    subs: 8400, growth: 0.0024, reach: 0.42, sr: 0.014, er: 0.045, cadence: 2, history: 900,
    media: 0.55, links: 0.35, admin: true, idBase: 300, hue: 35,
    site: 'lanternkeep.example.net',
    emoji: [['👍', 25], ['🔥', 25], ['❤', 30], ['🤔', 5], ['👏', 12], ['🤯', 3]],
    fill: {
      a: ['the wishlist count', 'the demo', 'the trailer', 'the Steam page', 'our publisher deal', 'the soundtrack'],
      b: ['lighting', 'the inventory screen', 'boss fights', 'save files', 'the tutorial', 'pathfinding'],
      c: ['Godot', 'Blender', 'Aseprite', 'FMOD', 'our own tools'],
    },
    topics: [
      { id: 'devlog', name: 'Devlog', weight: 4, mult: 1.0, lines: [
        'Devlog #{n}: rebuilt {b} from scratch in {c}. Before/after below.',
        'This week: {b} finally feels right. Took {n} attempts.',
        'Bug of the week: {b} deleted save files on Tuesdays. Really.',
      ] },
      { id: 'numbers', name: 'Numbers', weight: 2, mult: 1.4, lines: [
        'Honest numbers: {a} is at {n}k, up {pct}% after the festival.',
        'Month {n} report: revenue, costs and what {a} did for us.',
      ] },
      { id: 'tools', name: 'Tools', weight: 2, mult: 0.9, lines: [
        'Why we moved {b} to {c}, and what it cost us.',
        'Tiny {c} tip that saved us {n} hours this month.',
      ] },
    ],
    pinnedText: '📌 Lantern Keep is out on Steam! Wishlist, play the demo, tell us what breaks.\nhttps://lanternkeep.example.net',
  },
  {
    handle: 'space_frontier', title: 'Space Frontier', lang: 'en', tz: 0,
    description: 'Launches, missions and the science of space, explained. Launch alerts every day.',
    subs: 61300, growth: 0.0013, reach: 0.24, sr: 0.012, er: 0.028, cadence: 5, history: 3600,
    media: 0.62, links: 0.4, admin: false, idBase: 5100, hue: 260,
    site: 'spacefrontier.example.com',
    emoji: [['👍', 25], ['🔥', 30], ['❤', 15], ['🤔', 5], ['👏', 10], ['🤯', 15]],
    fill: {
      a: ['Starship', 'Falcon 9', 'New Glenn', 'Ariane 6', 'Soyuz', 'Electron', 'Vulcan'],
      b: ['JWST', 'Hubble', 'Perseverance', 'Juno', 'Europa Clipper', 'Gaia'],
      c: ['Mars', 'the Moon', 'Europa', 'a comet', 'an exoplanet', 'Jupiter'],
    },
    topics: [
      { id: 'launches', name: 'Launches', weight: 4, mult: 1.0, lines: [
        '🚀 {a} lifted off at {h}:{mm} UTC with {n} satellites on board.',
        'Launch alert: {a} is go for tomorrow, weather {pct}% favourable.',
        'Booster landed! That is landing number {n} for this one.',
      ] },
      { id: 'science', name: 'Science', weight: 3, mult: 1.3, lines: [
        '{b} just sent back a new image of {c}, and it is stunning.',
        'New paper: {b} data hints at water ice on {c}.',
        'What {b} found on {c}, in plain words.',
      ] },
      { id: 'missions', name: 'Missions', weight: 2, mult: 1.0, lines: [
        '{b} is {n} days from its next flyby of {c}.',
        'The mission to {c} got its budget for {n} more years.',
      ] },
    ],
  },
  {
    handle: 'design_inspo', title: 'Design Inspo', lang: 'en', tz: 1,
    description: 'Typography, interfaces, posters and brand work worth saving. Curated daily.',
    subs: 47800, growth: 0.0009, reach: 0.19, sr: 0.021, er: 0.052, cadence: 6, history: 4400,
    media: 0.85, links: 0.25, admin: false, idBase: 12000, hue: 320,
    site: 'designinspo.example.net',
    emoji: [['👍', 15], ['🔥', 30], ['❤', 40], ['🤔', 3], ['👏', 8], ['🤯', 4]],
    fill: {
      a: ['Swiss', 'brutalist', 'minimal', 'retro', 'editorial', 'Bauhaus'],
      b: ['poster', 'landing page', 'logo', 'type specimen', 'app icon', 'book cover'],
      c: ['a grid', 'one typeface', 'two colours', 'hand lettering', 'motion'],
    },
    topics: [
      { id: 'branding', name: 'Branding', weight: 3, mult: 1.1, lines: [
        'Rebrand done right: {a}, {c}, nothing else.',
        'This {b} uses {c} and still feels new.',
      ] },
      { id: 'type', name: 'Typography', weight: 3, mult: 1.0, lines: [
        'Typeface of the day: a {a} grotesk with {n} weights.',
        '{a} {b}, set in {c}. Save it.',
      ] },
      { id: 'ui', name: 'UI', weight: 3, mult: 1.0, lines: [
        'Dark {b} with {c}: {n} screens worth studying.',
        'UI detail: how this {b} handles empty states.',
      ] },
    ],
    pinnedText: '📌 Submit your work: one image, a link and two lines about it. We credit every piece.',
  },
  {
    handle: 'crypto_radar', title: 'Crypto Radar', lang: 'en', tz: 0,
    description: 'On-chain data, market moves and protocol news. Fast, sourced, no shilling.',
    subs: 230500, growth: -0.0004, reach: 0.11, sr: 0.005, er: 0.009, cadence: 12, history: 5200,
    media: 0.28, links: 0.6, admin: false, idBase: 64000, hue: 45,
    site: 'cryptoradar.example.io',
    emoji: [['👍', 35], ['🔥', 25], ['❤', 5], ['🤔', 20], ['👏', 5], ['🤯', 10]],
    fill: {
      a: ['BTC', 'ETH', 'SOL', 'TON', 'stablecoins', 'L2s'],
      b: ['exchange', 'bridge', 'lending protocol', 'DAO', 'wallet'],
      c: ['ETF flows', 'funding rates', 'whale wallets', 'open interest', 'fees'],
    },
    topics: [
      { id: 'markets', name: 'Markets', weight: 4, mult: 1.0, lines: [
        '{a} moves {d}.{d}% in an hour. {c} explain most of it.',
        'Daily: {a} up, {a} down, {c} at a {n}-week high.',
      ] },
      { id: 'onchain', name: 'On-chain', weight: 3, mult: 1.1, lines: [
        'On-chain: {c} show {pct}% more {a} leaving exchanges.',
        'Chart: {c} for {a} over the last {n} days.',
      ] },
      { id: 'security', name: 'Security', weight: 2, mult: 1.6, lines: [
        '⚠️ Major {b} exploited, about ${n}M drained. Do not interact.',
        'Post-mortem of the {b} hack, in {n} steps.',
      ] },
    ],
    pinnedText: '📌 We never DM first and never ask for keys. Anyone who does is a scammer.',
  },
  {
    handle: 'ai_digest', title: 'AI Digest', lang: 'en', tz: -8,
    description: 'What changed in AI this week: models, papers, tools and what they mean for you.',
    subs: 128900, growth: 0.0021, reach: 0.23, sr: 0.016, er: 0.024, cadence: 6, history: 3900,
    media: 0.33, links: 0.65, admin: false, idBase: 15500, hue: 170,
    site: 'aidigest.example.org',
    emoji: [['👍', 35], ['🔥', 30], ['❤', 10], ['🤔', 12], ['👏', 5], ['🤯', 8]],
    fill: {
      a: ['an open-weights model', 'a coding assistant', 'a speech model', 'an image model', 'an agent framework'],
      b: ['reasoning', 'long context', 'tool use', 'latency', 'cost per token'],
      c: ['a new benchmark', 'a leaked memo', 'a research paper', 'an API update'],
    },
    topics: [
      { id: 'models', name: 'Models', weight: 4, mult: 1.2, lines: [
        'New release: {a} that beats last month’s best on {b}.',
        'We tested {a} for a week. Great at {b}, weak at everything else.',
      ] },
      { id: 'research', name: 'Research', weight: 3, mult: 1.0, lines: [
        'Paper of the day: {c} claims {pct}% better {b}.',
        '{c} explains why {b} still breaks in practice.',
      ] },
      { id: 'tools', name: 'Tools', weight: 3, mult: 0.9, lines: [
        'Tool we like: {a} that runs locally, {n} GB of memory.',
        'Prompting tip for {b}: ask for the plan first.',
      ] },
    ],
    pinnedText: '📌 Start here: our 10 best explainers on how modern AI models work.\nhttps://aidigest.example.org/start',
  },
  {
    handle: 'tehnoblog_ru', title: 'Техноблог', lang: 'ru', tz: 3,
    description: 'Гаджеты, софт и новости IT-рынка простым языком. Реклама: @tehnoblog_ads',
    subs: 312400, growth: 0.0006, reach: 0.17, sr: 0.007, er: 0.021, cadence: 10, history: 5200,
    media: 0.42, links: 0.4, admin: false, idBase: 98000, hue: 210,
    site: 'tehnoblog.example.ru',
    emoji: [['👍', 40], ['🔥', 25], ['❤', 10], ['🤔', 12], ['👏', 5], ['🤯', 8]],
    fill: {
      a: ['Apple', 'Samsung', 'Xiaomi', 'Яндекс', 'Huawei', 'Google', 'Сбер'],
      b: ['смартфон', 'ноутбук', 'планшет', 'роутер', 'фитнес-браслет', 'монитор'],
      c: ['автономность', 'камера', 'цена', 'экран', 'обновления'],
    },
    topics: [
      { id: 'gadzhety', name: 'Гаджеты', weight: 4, mult: 1.1, lines: [
        '{a} показала новый {b}: главное — {c}.',
        'Обзор: {b} от {a}. Главный плюс — {c}.',
        'Утечка: {a} готовит недорогой {b}, старт продаж через {n} недель.',
      ] },
      { id: 'soft', name: 'Софт', weight: 3, mult: 0.9, lines: [
        'Вышло обновление {d}.{d}: переделали настройки и исправили ошибки.',
        '{n} приложений, которыми мы реально пользуемся каждый день.',
      ] },
      { id: 'rynok', name: 'Рынок', weight: 2, mult: 1.3, lines: [
        '{a} сокращает {pct}% сотрудников подразделения железа.',
        'Продажи в категории «{b}» выросли на {pct}% за квартал.',
      ] },
    ],
    pinnedText: '📌 Добро пожаловать в Техноблог! Новости без кликбейта, источники всегда по ссылке.\nРеклама: @tehnoblog_ads',
  },
  {
    handle: 'finansy_prosto', title: 'Финансы просто', lang: 'ru', tz: 3,
    description: 'Личные финансы, вклады, налоги и инвестиции — без сложных слов. Не является инвестиционной рекомендацией.',
    subs: 156700, growth: 0.0015, reach: 0.2, sr: 0.018, er: 0.019, cadence: 5, history: 3400,
    media: 0.35, links: 0.3, admin: false, idBase: 7400, hue: 120,
    site: 'finansy-prosto.example.ru',
    emoji: [['👍', 45], ['🔥', 15], ['❤', 15], ['🤔', 15], ['👏', 6], ['🤯', 4]],
    fill: {
      a: ['вклады', 'ОФЗ', 'ипотеку', 'налоговый вычет', 'ИИС', 'кешбэк'],
      b: ['ЦБ', 'Минфин', 'банки', 'брокеры'],
      c: ['ключевой ставки', 'инфляции', 'курса рубля', 'дивидендов'],
    },
    topics: [
      { id: 'vklady', name: 'Вклады и ставки', weight: 4, mult: 1.1, lines: [
        '{b}: новые условия, ставки по вкладам до 1{d}%.',
        'Прогноз {c} на следующий месяц: разбираем мнения аналитиков.',
      ] },
      { id: 'nalogi', name: 'Налоги', weight: 2, mult: 1.2, lines: [
        'Как получить {a} и вернуть до {n} тысяч рублей. Пошагово.',
        '{b}: новые правила и что они значат для вас.',
      ] },
      { id: 'investicii', name: 'Инвестиции', weight: 3, mult: 1.0, lines: [
        'Почему сейчас выгодно смотреть на {a}: цифры и графики.',
        'Разбор: стоит ли брать {a} при текущем уровне {c}.',
      ] },
    ],
    pinnedText: '📌 С чего начать: подушка безопасности, вклады, налоговые вычеты. Собрали всё в одном посте.',
  },
  {
    handle: 'kino_vecher', title: 'Кино вечером', lang: 'ru', tz: 3,
    description: 'Что посмотреть сегодня: фильмы, сериалы, премьеры недели и подборки на выходные.',
    subs: 74300, growth: 0.0008, reach: 0.22, sr: 0.024, er: 0.035, cadence: 4, history: 2800,
    media: 0.75, links: 0.2, admin: false, idBase: 4200, hue: 350,
    site: 'kino-vecher.example.ru',
    emoji: [['👍', 30], ['🔥', 25], ['❤', 30], ['🤔', 5], ['👏', 7], ['🤯', 3]],
    fill: {
      a: ['триллер', 'драма', 'комедия', 'мини-сериал', 'фантастика', 'документалка'],
      b: ['на вечер', 'на выходные', 'для всей семьи', 'под дождь'],
      c: ['неожиданным финалом', 'отличным актёрским составом', 'красивой картинкой', 'сильным сценарием'],
    },
    topics: [
      { id: 'podborki', name: 'Подборки', weight: 4, mult: 1.2, lines: [
        '{n} фильмов {b}: сохраняйте, чтобы не потерять.',
        'Что посмотреть {b}: {a} с {c}.',
      ] },
      { id: 'premiery', name: 'Премьеры', weight: 3, mult: 1.0, lines: [
        'Премьера недели — {a} с {c}. Рейтинг 7.{d}.',
        'Вышел трейлер: {a}, в кино через {n} недель.',
      ] },
      { id: 'serialy', name: 'Сериалы', weight: 2, mult: 1.0, lines: [
        'Посмотрели целиком: {a}, {n} серий, и ни одной лишней.',
        'Новый сезон уже вышел. Держится на {c}.',
      ] },
    ],
  },
  {
    handle: 'afisha_msk', title: 'Афиша Москвы', lang: 'ru', tz: 3,
    description: 'Куда сходить в Москве: выставки, концерты, лекции, бесплатные события. Каждый день.',
    subs: 205900, growth: 0.0005, reach: 0.14, sr: 0.02, er: 0.016, cadence: 8, history: 5200,
    media: 0.6, links: 0.55, admin: false, idBase: 31000, hue: 25,
    site: 'afisha-msk.example.ru',
    emoji: [['👍', 40], ['🔥', 20], ['❤', 25], ['🤔', 5], ['👏', 8], ['🤯', 2]],
    fill: {
      a: ['выставка', 'концерт', 'лекция', 'фестиваль', 'спектакль', 'маркет'],
      b: ['в Парке Горького', 'на ВДНХ', 'в Зарядье', 'на Хитровке', 'в Музеоне'],
      c: ['бесплатно', 'по записи', 'для детей', 'до полуночи'],
    },
    topics: [
      { id: 'vystavki', name: 'Выставки', weight: 3, mult: 1.0, lines: [
        'Новое событие {b}: {a}, {c}, до конца месяца.',
        'Куда сходить на выходных: {n} событий, половина {c}.',
      ] },
      { id: 'koncerty', name: 'Концерты', weight: 3, mult: 1.1, lines: [
        '{a} {b} в эту субботу, начало в {h}:00.',
        'Билеты на событие «{a}» {b} разбирают: осталось {pct}%.',
      ] },
      { id: 'gorod', name: 'Город', weight: 2, mult: 1.2, lines: [
        '{b} открыли новую зону, вход {c}.',
        'Метро: с понедельника закрывают {n} станций на ремонт.',
      ] },
    ],
    pinnedText: '📌 Предложить событие: пишите @afisha_msk_bot — публикуем бесплатно, если вход свободный.',
  },
  {
    handle: 'nauka_segodnya', title: 'Наука сегодня', lang: 'ru', tz: 3,
    description: 'Новости науки с источниками: биология, физика, медицина, космос. Пишут учёные.',
    subs: 88100, growth: 0.0012, reach: 0.25, sr: 0.019, er: 0.03, cadence: 3, history: 2400,
    media: 0.45, links: 0.6, admin: false, idBase: 2900, hue: 190,
    site: 'nauka-segodnya.example.ru',
    emoji: [['👍', 35], ['🔥', 20], ['❤', 15], ['🤔', 12], ['👏', 8], ['🤯', 10]],
    fill: {
      a: ['нейробиологи', 'физики', 'генетики', 'астрономы', 'климатологи'],
      b: ['мышах', 'бактериях', 'квантовых точках', 'экзопланете', 'ледниках'],
      c: ['Nature', 'Science', 'Cell', 'The Lancet', 'PNAS'],
    },
    topics: [
      { id: 'biologiya', name: 'Биология', weight: 3, mult: 1.1, lines: [
        '{a} нашли неожиданный эффект на {b}. Статья в {c}.',
        'Почему это важно: новое исследование на {b}, {n} лет наблюдений.',
      ] },
      { id: 'fizika', name: 'Физика', weight: 2, mult: 1.0, lines: [
        '{a} побили рекорд точности на {pct}%. Объясняем, что это значит.',
        'Эксперимент на {b}: {a} подтвердили старую гипотезу.',
      ] },
      { id: 'medicina', name: 'Медицина', weight: 3, mult: 1.3, lines: [
        'Клиническое испытание: препарат снизил риск на {pct}%. Публикация в {c}.',
        'Разбираем громкую новость из {c}: что правда, а что преувеличено.',
      ] },
    ],
    pinnedText: '📌 Как мы работаем: каждая новость — со ссылкой на рецензируемую статью.',
  },
  {
    handle: 'startup_venture', title: 'Стартапы и венчур', lang: 'ru', tz: 3,
    description: 'Сделки, раунды и основатели: венчурный рынок России и мира. Автор — партнёр фонда.',
    subs: 39200, growth: 0.0017, reach: 0.31, sr: 0.017, er: 0.022, cadence: 3, history: 1900,
    media: 0.25, links: 0.5, admin: true, idBase: 1500, hue: 280,
    site: 'startup-venture.example.ru',
    emoji: [['👍', 45], ['🔥', 25], ['❤', 8], ['🤔', 14], ['👏', 6], ['🤯', 2]],
    fill: {
      a: ['финтех', 'edtech', 'B2B SaaS', 'медтех', 'ИИ-стартап', 'маркетплейс'],
      b: ['раунд A', 'посевной раунд', 'раунд B', 'бридж'],
      c: ['выручка', 'юнит-экономика', 'удержание', 'команда'],
    },
    topics: [
      { id: 'sdelki', name: 'Сделки', weight: 4, mult: 1.1, lines: [
        '{a} закрыл {b} на ${n} млн. Главный аргумент для фонда — {c}.',
        'Сделка недели: {a}, {b} при оценке в {n} выручек.',
      ] },
      { id: 'osnovateli', name: 'Основателям', weight: 3, mult: 1.2, lines: [
        'Что фонды спрашивают на первой встрече: {n} вопросов, и первый — {c}.',
        'Ошибка, которую я вижу в каждом втором питче: тема «{c}» спрятана в самом конце.',
      ] },
      { id: 'rynok', name: 'Рынок', weight: 2, mult: 1.0, lines: [
        'Венчурный рынок за квартал: {pct}% сделок — {a}.',
        'Отчёт: средний {b} вырос на {pct}%.',
      ] },
    ],
    pinnedText: '📌 Присылайте питч-деки: форма по ссылке, отвечаем всем в течение двух недель.\nhttps://startup-venture.example.ru/pitch',
  },
  {
    handle: 'kulinariya_doma', title: 'Кулинария дома', lang: 'ru', tz: 3,
    description: 'Простые рецепты на каждый день: ужины за 30 минут, выпечка и заготовки.',
    subs: 121500, growth: 0.001, reach: 0.18, sr: 0.032, er: 0.041, cadence: 4, history: 3200,
    media: 0.9, links: 0.1, admin: false, idBase: 6600, hue: 15,
    site: 'kulinariya-doma.example.ru',
    emoji: [['👍', 25], ['🔥', 15], ['❤', 45], ['🤔', 3], ['👏', 10], ['🤯', 2]],
    fill: {
      a: ['сырники', 'борщ', 'пасту', 'шарлотку', 'плов', 'блины', 'запеканку'],
      b: ['за 20 минут', 'без духовки', 'из трёх ингредиентов', 'на всю семью'],
      c: ['сметаной', 'зеленью', 'мёдом', 'чесноком', 'корицей'],
    },
    topics: [
      { id: 'uzhiny', name: 'Ужины', weight: 4, mult: 1.0, lines: [
        'Ужин {b}: {a} с {c}. Рецепт в посте.',
        'Готовим {a} {b} — проще не бывает.',
      ] },
      { id: 'vypechka', name: 'Выпечка', weight: 3, mult: 1.2, lines: [
        'Пеку {a} уже {n} лет. Мой секрет — подавать с {c}.',
        'Воскресная выпечка: {a} {b}.',
      ] },
      { id: 'zagotovki', name: 'Заготовки', weight: 1, mult: 0.9, lines: [
        'Заготовки на зиму: {n} банок за вечер, с {c}.',
      ] },
    ],
  },
];

/** Words added around posts so that texts differ in length and tone. */
const VOICE = {
  en: {
    openers: ['', '', '', 'Breaking: ', 'Worth a read: ', '🔥 ', '👀 ', 'Quick one: '],
    closers: ['', '', 'Thoughts?', 'Details below 👇', 'Save this for later.', 'More on our site.', 'What do you think?'],
    more: ['Full story at the link.', 'We will update this post as we learn more.', 'Numbers in the thread.'],
  },
  ru: {
    openers: ['', '', '', 'Срочно: ', 'Стоит прочитать: ', '🔥 ', '👀 ', 'Коротко: '],
    closers: ['', '', 'Что думаете?', 'Подробности ниже 👇', 'Сохраняйте, пригодится.', 'Ставьте реакцию, если полезно.'],
    more: ['Подробности по ссылке.', 'Обновим пост, когда появятся детали.', 'Цифры — в комментариях.'],
  },
};

module.exports = { CHANNELS, VOICE };
