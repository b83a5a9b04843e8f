// Small page helpers shared by the end-to-end journeys.

/** CSS selector of the element with this test id. */
export const byTest = (id) => `[data-testid="${id}"]`;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits until the selector's element is displayed and returns it. */
export async function shown(browser, selector, timeout = 20000) {
  const el = await browser.$(selector);
  await el.waitForDisplayed({ timeout, timeoutMsg: `${selector} was not shown` });
  return el;
}

/** Waits until no element matches the selector. */
export async function gone(browser, selector, timeout = 20000) {
  // Asked of the page each time: the element found first goes stale when it is removed.
  await browser.waitUntil(async () => browser.execute((s) => !document.querySelector(s), selector), {
    timeout,
    timeoutMsg: `${selector} stayed`,
  });
}
