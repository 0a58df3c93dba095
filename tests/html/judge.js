// Headless Chromium judges the pages of the HTML output: each page opens
// from its file with the network off and every request other than the page
// itself refused, and must draw the mesh (not blank, not one colour, inside
// the window, +z up) with no console error, show the right counts and
// title, and answer the wireframe key, a drag and the wheel.  A page of an
// empty mesh must say so.  Pictures are taken of the canvas alone, without
// the text bars above and below it.
//   node judge.js PAGES_DIR CASES_JSON
// CASES_JSON lists {page, title, triangles, nodes, empty, tall, levels}
// objects; a page is a file in PAGES_DIR.  A page of a chain of levels of
// detail (`levels`: each level's triangles) lists them in its counts, and
// must draw every level that its keys choose and name it with its count.  Exits 77 when Chromium or puppeteer-core is
// missing.
"use strict";
const fs = require("fs");
const path = require("path");

const SKIP = 77;
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const WIDTH = 640, HEIGHT = 480;

let puppeteer;
try {
  puppeteer = require(path.join(__dirname, "browser", "node_modules", "puppeteer-core"));
} catch (e) {
  console.log("puppeteer-core is not installed (scripts/install-deps installs it)");
  process.exit(SKIP);
}
if (!fs.existsSync(CHROMIUM)) {
  console.log(CHROMIUM + " is not installed");
  process.exit(SKIP);
}

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  return ok;
}

// The pixels of a PNG, decoded by the browser itself on a blank page.
async function decode(browser, png) {
  const page = await browser.newPage();
  const rgba = await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const g = canvas.getContext("2d");
    g.drawImage(image, 0, 0);
    return { width: image.width, height: image.height,
             data: Array.from(g.getImageData(0, 0, image.width, image.height).data) };
  }, Buffer.from(png).toString("base64"));
  await page.close();
  return rgba;
}

// What a picture of the canvas shows: the share of pixels that differ from
// the background colour, the number of shades among them (grey levels
// that at least 20 of them have) and their bounding rectangle.
function measure(picture, bg) {
  const { width, height, data } = picture;
  let covered = 0, x0 = width, x1 = -1, y0 = height, y1 = -1;
  const levels = new Map();
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = 4 * (y * width + x);
      const diff = Math.max(Math.abs(data[i] - bg[0]), Math.abs(data[i + 1] - bg[1]), Math.abs(data[i + 2] - bg[2]));
      if (diff <= 24) continue;
      covered++;
      const grey = Math.round((data[i] + data[i + 1] + data[i + 2]) / 3);
      levels.set(grey, (levels.get(grey) || 0) + 1);
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    }
  }
  const shades = Array.from(levels.values()).filter((n) => n >= 20).length;
  return { share: covered / (width * height), covered, shades, box: { x0, x1, y0, y1 }, width, height };
}

// The number of pixels that are clearly darker in b than in a (lines drawn
// over the surface).
function darkened(a, b) {
  let n = 0;
  for (let i = 0; i < a.data.length; i += 4)
    if (b.data[i] + b.data[i + 1] + b.data[i + 2] < a.data[i] + a.data[i + 1] + a.data[i + 2] - 3 * 40) n++;
  return n;
}

function differs(a, b) {
  let n = 0;
  for (let i = 0; i < a.data.length; i += 4)
    if (Math.abs(a.data[i] - b.data[i]) + Math.abs(a.data[i + 1] - b.data[i + 1]) + Math.abs(a.data[i + 2] - b.data[i + 2]) > 24) n++;
  return n / (a.width * a.height);
}

// Every level of a chain, chosen by its digit key and by the bracket keys,
// drawn in the reset view with lighting, and named with its count; the
// coarsest level must look different from level 0 in wireframe.
async function judgeLevels(page, c, snap, frame, bg, first) {
  const name = c.page;
  const level = async () => ({ shown: await page.$eval("#view", (e) => e.dataset.level),
                               line: await page.$eval("#level", (e) => e.textContent) });
  await page.keyboard.press("r");
  for (let k = 0; k < c.levels.length; k++) {
    await page.keyboard.press(String(k));
    await frame();
    const l = await level();
    const want = "level " + k + " of " + c.levels.length + ": " + c.levels[k] + (c.levels[k] === 1 ? " triangle" : " triangles");
    check(l.shown === String(k) && l.line === want, name + ": key " + k + " shows level " + l.shown + ", " + JSON.stringify(l.line));
    const m = measure(await snap(), bg);
    console.log(name + ": level " + k + " covers " + (100 * m.share).toFixed(1) + "% in " + m.shades + " shades");
    check(m.share > 0.03 && m.shades >= 5, name + ": level " + k + " is not drawn");
  }
  await page.keyboard.press("0");
  await page.keyboard.press("w");
  await frame();
  const fine = await snap();
  await page.keyboard.press(String(c.levels.length - 1));
  await frame();
  check(differs(await snap(), fine) > 0.01, name + ": the coarsest level looks the same as level 0");
  await page.keyboard.press("w");
  await page.keyboard.press("0");
  await page.keyboard.press("]");
  await frame();
  check((await level()).shown === "1", name + ": ] does not step to level 1");
  await page.keyboard.press("[");
  await page.keyboard.press("[");
  await frame();
  check((await level()).shown === "0", name + ": [ does not step back to level 0 and stop there");
  check(differs(await snap(), first) < 0.002, name + ": level 0 is not drawn as at first");
}

async function judge(browser, dir, c) {
  const name = c.page;
  const file = path.resolve(dir, name);
  const url = "file://" + file;
  const page = await browser.newPage();
  await page.setViewport({ width: WIDTH, height: HEIGHT });
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error") problems.push("console error: " + m.text()); });
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("dialog", (d) => { problems.push("dialog: " + d.message()); d.dismiss(); });
  await page.setOfflineMode(true);
  await page.setRequestInterception(true);
  page.on("request", (r) => {
    if (r.url() === url) return r.continue();
    problems.push("request: " + r.url().slice(0, 100));
    r.abort();
  });
  await page.goto(url, { waitUntil: "load" });

  const text = (id) => page.$eval("#" + id, (e) => e.textContent);
  check(await page.title() === c.title, name + ": title " + JSON.stringify(await page.title()));
  check(await text("command") === c.title, name + ": command line shown as " + JSON.stringify(await text("command")));
  const info = await text("info");
  let head = info;
  if (c.levels) {
    const want = c.levels.length + " levels of detail: " + c.levels.slice(0, -1).map((n) => n + ", ").join("");
    check(info.startsWith(want), name + ": info line " + JSON.stringify(info) + " does not begin " + JSON.stringify(want));
    head = info.slice(want.length);
  }
  const counts = /^(\d+) triangles?, (\d+) nodes?(, bounding box x \S+ to \S+, y \S+ to \S+, z \S+ to \S+)?$/.exec(head);
  if (check(counts, name + ": info line " + JSON.stringify(info))) {
    check(+counts[1] === (c.levels ? c.levels[c.levels.length - 1] : c.triangles) && +counts[2] === c.nodes,
          name + ": counts " + counts[1] + " and " + counts[2] + ", not " + c.triangles + " and " + c.nodes);
    check(!!counts[3] === !c.empty, name + ": bounding box " + (c.empty ? "shown for an empty mesh" : "missing"));
  }

  if (c.empty) {
    await new Promise((r) => setTimeout(r, 300));
    check(/empty/.test(await text("status")), name + ": the page does not say the mesh is empty");
    const shot = await decode(browser, await (await page.$("#view")).screenshot());
    const corner = shot.data.slice(0, 3);
    check(measure(shot, corner).covered < 0.02 * shot.width * shot.height, name + ": an empty mesh drew something");
  } else {
    const drawn = await page.waitForFunction('document.getElementById("view").dataset.drawn', { timeout: 30000 })
      .then(() => true, () => false);
    if (check(drawn, name + ": no picture within 30 s (status: " + (await text("status")) + ")")) {
      check(await text("status") === "", name + ": status still says " + JSON.stringify(await text("status")));
      const canvas = await page.$("#view");
      const snap = async () => decode(browser, await canvas.screenshot());
      const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await frame();
      const first = await snap();
      // Framed to fit, the mesh leaves the corners to the background.
      const bg = first.data.slice(0, 3);
      const m = measure(first, bg);
      console.log(name + ": mesh covers " + (100 * m.share).toFixed(1) + "% in " + m.shades + " shades, box " +
                  JSON.stringify(m.box) + " of " + m.width + "x" + m.height);
      check(m.share > 0.03, name + ": the mesh covers too little of the window");
      check(Math.max((m.box.x1 - m.box.x0) / m.width, (m.box.y1 - m.box.y0) / m.height) > 0.5,
            name + ": the mesh is not framed to fit: it spans less than half the window both ways");
      check(m.shades >= 5, name + ": the mesh is drawn in too few shades (no lighting)");
      check(m.box.x0 > 2 && m.box.y0 > 2 && m.box.x1 < m.width - 3 && m.box.y1 < m.height - 3,
            name + ": the mesh is not inside the window");
      if (c.tall) check(m.box.y1 - m.box.y0 > 1.5 * (m.box.x1 - m.box.x0), name + ": the tall mesh does not stand up");

      await page.keyboard.press("w");
      await frame();
      const wire = await snap();
      check(darkened(first, wire) > 0.03 * m.covered, name + ": the W key shows no wireframe");
      await page.keyboard.press("w");
      await frame();
      check(differs(await snap(), first) < 0.002, name + ": the W key does not turn the wireframe off");

      await page.mouse.move(WIDTH / 2, HEIGHT / 2);
      await page.mouse.down();
      await page.mouse.move(WIDTH / 2 + 80, HEIGHT / 2 + 30, { steps: 4 });
      await page.mouse.up();
      await frame();
      check(differs(await snap(), first) > 0.01, name + ": a drag does not turn the view");

      await page.keyboard.press("r");
      await frame();
      check(differs(await snap(), first) < 0.002, name + ": the R key does not reset the view");
      await page.mouse.move(WIDTH / 2, HEIGHT / 2);
      for (let i = 0; i < 3; i++) await page.mouse.wheel({ deltaY: -200 });
      await frame();
      check(measure(await snap(), bg).share > m.share * 1.3, name + ": the wheel does not zoom in");
      if (c.levels) await judgeLevels(page, c, snap, frame, bg, first);
    }
  }
  problems.forEach((p) => check(false, name + ": " + p));
  await page.close();
}

(async () => {
  const [dir, casesFile] = process.argv.slice(2);
  const cases = JSON.parse(fs.readFileSync(casesFile, "utf8"));
  const args = ["--disable-gpu", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args });
  try {
    for (const c of cases) await judge(browser, dir, c);
  } finally {
    await browser.close();
  }
  failures.forEach((f) => console.log("FAIL " + f));
  console.log(cases.length + " pages judged, " + failures.length + " failures");
  process.exit(failures.length ? 1 : 0);
})().catch((e) => { console.log("judge failed: " + (e && e.stack || e)); process.exit(1); });
