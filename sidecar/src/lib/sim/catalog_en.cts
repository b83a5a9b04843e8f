// The simulated Telegram's English-language channels (see catalog.cts).

import type { ChannelDef } from './catalog.cjs';

export const EN_CHANNELS: readonly ChannelDef[] = [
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
];
