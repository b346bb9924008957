// Speed baseline for the engine's "schedule" benchmark: ts-fsrs `repeat` (all four ratings) or `next` (the one
// rating a schedule request names; FSRS-6, double precision) on the same review states the engine benchmark
// schedules. Prints one JSON line: {"callsPerSecond": ..., "callsPerCpuSecond": ...}, the second over the
// process's CPU time, as Google Benchmark counts rates.
//   node ts_fsrs_repeat_bench.mjs [seconds] [repeat|next]
import { fsrs, generatorParameters, Rating, State } from 'ts-fsrs';

const seconds = Number(process.argv[2] ?? 1);
const mode = process.argv[3] ?? 'repeat';
if (mode !== 'repeat' && mode !== 'next') throw new Error(`unknown mode ${mode}`);
const scheduler = fsrs(generatorParameters({ enable_fuzz: false }));
const now = new Date('2024-01-10T14:00:00Z');
const day = 86400000;

// The same 64 states as bench/EngineSchedulingBench.cpp: stability, difficulty and elapsed days by formula.
const cards = [];
for (let i = 0; i < 64; i++) {
  const stability = 0.5 + ((i * 7) % 50);
  const difficulty = 1 + ((i * 3) % 9);
  const elapsed = 1 + ((i * 11) % 30);
  const lastReview = new Date(now.getTime() - elapsed * day);
  cards.push({
    due: now, stability, difficulty, elapsed_days: elapsed, scheduled_days: elapsed, learning_steps: 0,
    reps: 3, lapses: i % 3, state: State.Review, last_review: lastReview,
  });
}

// The engine benchmark's ratings: again, hard, good, easy by turns.
const ratings = [Rating.Again, Rating.Hard, Rating.Good, Rating.Easy];
const step = mode === 'repeat'
  ? (i) => scheduler.repeat(cards[i & 63], now)[3].card.scheduled_days
  : (i) => scheduler.next(cards[i & 63], now, ratings[i & 3]).card.scheduled_days;

let calls = 0;
let sink = 0;
// Warm up the JIT before timing.
for (let i = 0; i < 20000; i++) sink += step(i);
const start = process.hrtime.bigint();
const cpuStart = process.cpuUsage();
const budget = BigInt(Math.round(seconds * 1e9));
let elapsed = 0n;
while (elapsed < budget) {
  for (let i = 0; i < 1000; i++) {
    sink += step(calls + i);
  }
  calls += 1000;
  elapsed = process.hrtime.bigint() - start;
}
const cpu = process.cpuUsage(cpuStart);
const callsPerSecond = calls / (Number(elapsed) / 1e9);
const callsPerCpuSecond = calls / ((cpu.user + cpu.system) / 1e6);
console.log(JSON.stringify({ callsPerSecond, callsPerCpuSecond, calls, sink: sink > 0 }));
