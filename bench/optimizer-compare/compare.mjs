// Compares the engine's FSRS-6 parameter optimiser with the single-precision reference optimiser on the same
// review histories, in one run: log-loss and wall time side by side.
//
// The histories are synthetic, simulated from known FSRS-6 parameters (so the log-loss of the true parameters
// is the floor), with learning and relearning steps on the same day as FSRS training expects. Run from this
// folder after `npm ci` (or with the install in ../crosscheck, which pins the same binding):
//   node compare.mjs <path to tavrel_bench> [reviews ...]
// The engine side runs through the engine's own C ABI inside tavrel_bench (BM_OptimizeFsrsRequestFile), which
// reads each request written here and writes the response beside it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
function loadBinding() {
  for (const place of ['@open-spaced-repetition/binding', '../crosscheck/node_modules/@open-spaced-repetition/binding']) {
    try {
      return require(place);
    } catch {
      // try the next install
    }
  }
  throw new Error('install @open-spaced-repetition/binding here or in ../crosscheck (npm ci)');
}
const { FSRSBinding, FSRSBindingItem, FSRSBindingReview, computeParameters } = loadBinding();

const benchBinary = process.argv[2];
if (!benchBinary) {
  console.error('usage: node compare.mjs <tavrel_bench> [reviews ...]');
  process.exit(2);
}
const sizes = process.argv.length > 3 ? process.argv.slice(3).map(Number) : [10000, 100000];

const defaults = [0.212, 1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001, 1.8722, 0.1666, 0.796,
  1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542];
// A learner unlike the defaults: slower first memories, a heavier hard penalty, a flatter curve.
const trueParameters = [0.6, 2.4, 5.1, 15.0, 5.6, 0.95, 2.4, 0.02, 1.6, 0.2, 1.0, 1.7, 0.09, 0.3, 1.4,
  0.45, 2.1, 0.6, 0.2, 0.1, 0.25];

let seed = 1;
function random() {
  // Park-Miller: the same histories on every run.
  seed = (seed * 48271) % 2147483647;
  return seed / 2147483647;
}

function pickRating(weights) {
  let pick = random() * weights.reduce((a, b) => a + b, 0);
  for (let i = 0; i < weights.length; i++) {
    pick -= weights[i];
    if (pick < 0) return i + 1;
  }
  return weights.length;
}

const names = ['again', 'hard', 'good', 'easy'];
const minute = 60 * 1000;
const day = 24 * 60 * minute;

// Simulates cards under the true parameters until `reviewCount` reviews exist. Long-term reviews are
// scheduled at the interval for 90% retention (with a little fuzz) and recalled with the model's probability;
// a first again or hard, and every lapse, is followed by a same-day step ten minutes later.
function simulate(reviewCount, histories) {
  const model = new FSRSBinding(trueParameters);
  let total = 0;
  let unit = 0;
  const start = Date.UTC(2024, 0, 1, 9, 0, 0);
  while (total < reviewCount) {
    const reviews = [];
    let at = start + Math.floor(random() * 365) * day;
    let memory = null;
    let elapsed = 0;
    const length = 2 + Math.floor(random() * 16);
    let rating = pickRating([0.25, 0.1, 0.55, 0.1]);
    for (let k = 0; k < length && total < reviewCount; k++) {
      const next = model.nextStates(memory, 0.9, elapsed);
      reviews.push({ rating: names[rating - 1], occurredAt: new Date(at).toISOString() });
      total++;
      const state = next[names[rating - 1]];
      memory = state.memory;
      if (k === 0 ? rating <= 2 : rating === 1) {
        elapsed = 0;
        at += 10 * minute;
        rating = pickRating([0.05, 0.15, 0.8, 0]);
        continue;
      }
      const interval = Math.max(1, Math.round(state.interval * (0.9 + 0.2 * random())));
      const recall = Math.pow(1 + (Math.pow(0.9, -1 / trueParameters[20]) - 1) * interval / memory.stability,
        -trueParameters[20]);
      elapsed = interval;
      at += interval * day;
      rating = random() < recall ? pickRating([0, 0.15, 0.75, 0.1]) : 1;
    }
    histories.push({ memoryUnitID: `unit-${unit++}`, reviews });
  }
  return histories;
}

// One item per review with a positive interval, holding every review up to it: what FSRS training fits.
function referenceItems(histories) {
  const items = [];
  for (const history of histories) {
    const reviews = [];
    let previous = null;
    for (const review of history.reviews) {
      const at = Date.parse(review.occurredAt);
      const deltaT = previous === null ? 0 : Math.max(0, Math.trunc(Math.trunc((at - previous) / 1000) / 86400));
      previous = at;
      reviews.push(new FSRSBindingReview(names.indexOf(review.rating) + 1, deltaT));
      if (reviews.length > 1 && deltaT > 0) items.push(new FSRSBindingItem(reviews.slice()));
    }
  }
  return items;
}

// Mean log-loss over the same items, computed here in double precision for every parameter set alike.
function logLoss(parameters, items) {
  const model = new FSRSBinding(parameters);
  const decay = parameters[20];
  const factor = Math.pow(0.9, -1 / decay) - 1;
  let sum = 0;
  for (const item of items) {
    const reviews = item.reviews;
    let memory = null;
    for (let k = 0; k + 1 < reviews.length; k++) {
      const next = model.nextStates(memory, 0.9, reviews[k].deltaT);
      memory = next[names[reviews[k].rating - 1]].memory;
    }
    const last = reviews[reviews.length - 1];
    let p = Math.pow(1 + factor * last.deltaT / memory.stability, -decay);
    p = Math.min(Math.max(p, 1e-7), 1 - 1e-7);
    sum -= last.rating > 1 ? Math.log(p) : Math.log(1 - p);
  }
  return sum / items.length;
}

const folder = mkdtempSync(join(tmpdir(), 'optimizer-compare-'));
const rows = [];
for (const size of sizes) {
  seed = 20240601 + size;
  const histories = simulate(size, []);
  const heldOut = simulate(size, []);
  const items = referenceItems(histories);
  const heldOutItems = referenceItems(heldOut);

  const begin = process.hrtime.bigint();
  const reference = await computeParameters(items, { enableShortTerm: true });
  const referenceSeconds = Number(process.hrtime.bigint() - begin) / 1e9;

  const requestPath = join(folder, `histories-${size}.json`);
  writeFileSync(requestPath, JSON.stringify({ operation: 'optimizeFsrs', histories }));
  const benchOutput = execFileSync(benchBinary, ['--benchmark_filter=BM_OptimizeFsrsRequestFile',
    '--benchmark_format=json', '--benchmark_min_time=0.01'], {
    env: { ...process.env, TAVREL_OPTIMIZER_REQUEST: requestPath }, maxBuffer: 1 << 26,
  });
  const run = JSON.parse(benchOutput.toString()).benchmarks[0];
  const engineSeconds = run.real_time / (run.time_unit === 'ms' ? 1e3 : run.time_unit === 'us' ? 1e6 : 1e9);
  const response = JSON.parse(readFileSync(`${requestPath}.response.json`, 'utf8'));
  if (response.error) throw new Error(`engine failed: ${response.error.message}`);
  const engine = response.result;

  rows.push({
    reviews: size,
    targets: items.length,
    trueLoss: logLoss(trueParameters, items),
    defaultLoss: logLoss(defaults, items),
    referenceLoss: logLoss(reference, items),
    engineLoss: logLoss(engine, items),
    referenceHeldOut: logLoss(reference, heldOutItems),
    engineHeldOut: logLoss(engine, heldOutItems),
    referenceSeconds,
    engineSeconds,
    reference,
    engine,
  });
}

const fixed = (x, digits = 5) => x.toFixed(digits);
console.log('reviews  targets  log-loss: true    defaults  reference engine   (engine/ref)  held-out: reference engine' +
  '   time s: reference engine');
for (const r of rows) {
  console.log([String(r.reviews).padStart(7), String(r.targets).padStart(8), '         ' + fixed(r.trueLoss),
    fixed(r.defaultLoss), fixed(r.referenceLoss), fixed(r.engineLoss),
    `(${((r.engineLoss / r.referenceLoss - 1) * 100).toFixed(2)}%)`.padStart(10),
    '         ' + fixed(r.referenceHeldOut), fixed(r.engineHeldOut),
    '         ' + fixed(r.referenceSeconds, 3), fixed(r.engineSeconds, 3)].join('  '));
}
for (const r of rows) {
  console.log(`\n${r.reviews} reviews`);
  console.log(`  true      ${trueParameters.map((w) => w.toFixed(4)).join(' ')}`);
  console.log(`  reference ${r.reference.map((w) => w.toFixed(4)).join(' ')}`);
  console.log(`  engine    ${r.engine.map((w) => w.toFixed(4)).join(' ')}`);
}
