// Writes the FSRS-6 reference table that the engine's tests compare against, using the single-precision
// reference binding. Run from this folder after `npm ci`:
//   node generate_fsrs_expected.mjs > ../../tests/LearningEngine/fsrs_engine/data/fsrs_reference_sequences.txt
import { FSRSBinding, BindingMemoryState } from '@open-spaced-repetition/binding';

const f32 = Math.fround;
let seed = 20240110;
function random() {
  // Park-Miller, so the table is the same on every run.
  seed = (seed * 48271) % 2147483647;
  return seed / 2147483647;
}

const defaults = [0.212, 1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001, 1.8722, 0.1666, 0.796,
  1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542];
const fsrs45 = [0.4, 0.6, 2.4, 5.8, 4.93, 0.94, 0.86, 0.01, 1.49, 0.14, 0.94, 2.18, 0.05, 0.34, 1.26, 0.29, 2.61];
const fsrs5 = [0.40255, 1.18385, 3.173, 15.69105, 7.1949, 0.5345, 1.4604, 0.0046, 1.54575, 0.1192, 1.01925,
  1.9395, 0.11, 0.29605, 2.2698, 0.2315, 2.9898, 0.51655, 0.6621];

function parameterSet(index) {
  switch (index % 6) {
    case 0: return [];
    case 1: return fsrs45.map(f32);
    case 2: return fsrs5.map(f32);
    case 3: return defaults.map((w) => f32(w * (0.75 + 0.5 * random())));
    case 4: return defaults.map(f32);
    default: {
      // Some values outside the model's ranges, which building the model clips.
      const w = defaults.map((x) => f32(x * (0.5 + random())));
      w[2] = 150; w[7] = 0.9; w[20] = 0.05; w[16] = 0.5;
      return w.map(f32);
    }
  }
}

function elapsedDays() {
  const pick = random();
  if (pick < 0.2) return 0;
  if (pick < 0.5) return 1 + Math.floor(random() * 7);
  if (pick < 0.85) return 1 + Math.floor(Math.exp(random() * 6));
  return Math.floor(random() * 4000);
}

const names = ['again', 'hard', 'good', 'easy'];
const lines = ['# FSRS-6 reference: @open-spaced-repetition/binding nextStates, single precision.',
  '# sequence <parameter count> <parameters...> retention <desired retention>',
  '# step <rating 1-4> <elapsed days> then stability difficulty interval for again, hard, good, easy'];
const sequenceCount = 72;
for (let i = 0; i < sequenceCount; i++) {
  const parameters = parameterSet(i);
  const retention = f32(0.7 + 0.27 * random());
  const model = new FSRSBinding(parameters);
  lines.push(['sequence', parameters.length, ...parameters, 'retention', retention].join(' '));
  let memory = null;
  const steps = 4 + Math.floor(random() * 8);
  for (let s = 0; s < steps; s++) {
    const elapsed = memory === null ? 0 : elapsedDays();
    const rating = 1 + Math.floor(random() * 4);
    const next = model.nextStates(memory, retention, elapsed);
    const row = ['step', rating, elapsed];
    for (const name of names) {
      const item = next[name];
      row.push(item.memory.stability, item.memory.difficulty, item.interval);
    }
    lines.push(row.join(' '));
    const chosen = next[names[rating - 1]].memory;
    memory = new BindingMemoryState(chosen.stability, chosen.difficulty);
  }
}
console.log(lines.join('\n'));
