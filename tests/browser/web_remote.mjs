// The web remote's pages in Debian's chromium (headless, never a downloaded browser), as a phone on the network
// uses them:  node web_remote.mjs <the panel's address with ?code=> <folder for screenshots>
// It signs in with the code, presses "back" (closing the access panel on the TV), opens the first source and its
// first category (where the channel named HOSTILE_NAME must show as text: no dialog, no <img> element, no request for
// its src), searches, plays the first channel found, then presses "right", "back" and "right" on the remote. After
// each step that the TV should show it prints "step <name>" and waits for a line on its input, so the test that runs
// it can check the TV first. The first failure ends it with status 1 and the reason.
import { chromium } from 'playwright-core';
import { createInterface } from 'node:readline';

const [address, artifacts] = process.argv.slice(2);
const lines = createInterface({ input: process.stdin })[Symbol.asyncIterator]();
// A bound of a hang: with korvid playing beside it on a loaded machine, one action was seen to take over 30 s.
const timeout = 90000;
// A channel the test's panel lists in its first category.
const HOSTILE_NAME = '<img src=x onerror=alert(1)>';

async function step(name) {
  console.log('step ' + name);
  const answer = await lines.next();
  if (answer.done || answer.value.trim() !== 'next') throw new Error('the test stopped at ' + name);
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const browser = await chromium.launch({
  executablePath: process.env.KORVID_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  // Chromium's sandbox refuses to start as root, which CI containers are.
  args: ['--no-sandbox'],
});
let status = 0;
try {
  const page = await browser.newPage({ viewport: { width: 412, height: 915 } });
  page.setDefaultTimeout(timeout);
  const dialogs = [];
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  // A name taken as markup would make an <img> whose src "x" the page then asks for, attached or not.
  const imageRequests = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname.endsWith('/x')) imageRequests.push(request.url());
  });
  await page.addInitScript(() => {
    window.korvidImagesAdded = 0;
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node.nodeName === 'IMG' || (node.querySelector && node.querySelector('img'))) window.korvidImagesAdded += 1;
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });

  await page.goto(address);
  await page.locator('#sources button').first().waitFor();
  check(!page.url().includes('code='), 'the address still carries the code after sign-in: ' + page.url());
  // Signed in, the user closes the access panel on the TV from the page.
  await page.click('#keys button[data-action="back"]');
  await step('closed');
  await page.locator('#sources button').first().click();
  await page.locator('#categories button').first().click();
  await page.locator('#items li').first().waitFor();
  const rows = await page.locator('#items li').allTextContents();
  check(rows.some((text) => text.startsWith(HOSTILE_NAME)), 'the channel ' + HOSTILE_NAME + ' is not shown as text: ' + rows);
  check((await page.locator('img').count()) === 0, 'a channel name made an <img> element');
  await page.screenshot({ path: artifacts + '/web_remote_browser_category.png' });

  await page.fill('#query', 'Channel 3');
  await page.click('#search-form button');
  await page.locator('#categories p', { hasText: 'results' }).waitFor();
  const found = await page.locator('#items li').allTextContents();
  check(found.some((text) => text.startsWith('Channel 3')), 'the search did not find "Channel 3": ' + found);
  await page.screenshot({ path: artifacts + '/web_remote_browser_search.png' });

  await page.locator('#items li button.play').first().click();
  await page.locator('#status', { hasText: 'Playing channel' }).waitFor();
  await step('play');

  await page.click('#keys button[data-action="right"]');
  await step('right');
  await page.click('#keys button[data-action="back"]');
  // The TV shows a closed menu by opening it again on the next "right".
  await page.click('#keys button[data-action="right"]');
  await step('back');
  await page.click('#keys button[data-action="back"]');
  await page.screenshot({ path: artifacts + '/web_remote_browser_keys.png' });
  check(dialogs.length === 0, 'a dialog opened: ' + dialogs);
  check(imageRequests.length === 0, 'an image was asked for: ' + imageRequests);
  check((await page.evaluate(() => window.korvidImagesAdded)) === 0, 'an <img> element was added to the page');
} catch (error) {
  console.log('failed: ' + error.message);
  status = 1;
} finally {
  await browser.close();
}
process.exit(status);
