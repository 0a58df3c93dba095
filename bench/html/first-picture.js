// Opens a page of the HTML output in headless Chromium RUNS times, each in a
// fresh tab, and prints the time from the start of the navigation to the
// first picture: the viewer's first frame (it marks the canvas with
// data-drawn) and the frame after it, by which the first has been shown.
//   node first-picture.js PAGE RUNS
"use strict";
const path = require("path");
const puppeteer = require(path.join(__dirname, "..", "..", "tests", "html", "browser", "node_modules", "puppeteer-core"));

(async () => {
  const file = path.resolve(process.argv[2]), runs = +(process.argv[3] || 5);
  const args = ["--disable-gpu", "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--no-first-run"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args });
  const times = [];
  for (let i = 0; i < runs; i++) {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    const start = Date.now();
    await page.goto("file://" + file, { waitUntil: "domcontentloaded", timeout: 300000 });
    await page.waitForFunction('document.getElementById("view").dataset.drawn', { timeout: 300000, polling: "raf" });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    times.push(Date.now() - start);
    await page.close();
  }
  await browser.close();
  const sorted = times.slice().sort((a, b) => a - b);
  console.log("first picture in Chromium: best of " + runs + " " + (sorted[0] / 1000).toFixed(2) + " s, median " +
              (sorted[Math.floor(runs / 2)] / 1000).toFixed(2) + " s (runs: " + times.join(" ") + " ms)");
})().catch((e) => { console.error(e); process.exit(1); });
