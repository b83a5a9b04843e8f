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

/** Picks English and signs in to the simulated Telegram with the test account; resolves once the sidebar shows. */
export async function signIn(browser) {
  await (await shown(browser, '//button[.//*[text()="English"]]')).click();
  await (await shown(browser, byTest('api-id'))).setValue('2040');
  await (await browser.$(byTest('api-hash'))).setValue('b18441a1ff607e10a989891a5462e627');
  await (await browser.$(byTest('login-continue'))).click();
  await (await shown(browser, byTest('use-phone'))).click();
  const phone = await shown(browser, byTest('phone'));
  await phone.click();
  await phone.setValue('+1 555 010 0101');
  await (await browser.$(byTest('send-code'))).click();
  await (await shown(browser, byTest('code-box-0'))).click();
  await browser.keys('12345'.split(''));
  await (await browser.$(byTest('verify-code'))).click();
  await shown(browser, byTest('sidebar'), 30000);
}

/** Hovers the row of `handle`, presses its remove button and accepts the confirmation. */
export async function removeChannel(browser, handle) {
  const row = await shown(browser, `${byTest('channel-row')}[data-handle="${handle}"]`);
  await row.moveTo();
  await (await shown(browser, `${byTest('channel-row')}[data-handle="${handle}"] ${byTest('remove-channel')}`)).click();
  await browser.waitUntil(async () => {
    try {
      await browser.getAlertText();
      return true;
    } catch {
      return false;
    }
  }, { timeout: 5000, timeoutMsg: 'no confirmation box' });
  await browser.acceptAlert();
  await gone(browser, `${byTest('channel-row')}[data-handle="${handle}"]`);
}
