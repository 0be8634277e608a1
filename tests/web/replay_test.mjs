// Replays every scenario through the native program and through the wasm runner on node, and
// requires the same bytes from both: the final dump, every dump the scenario writes on the way,
// and save.ini; recordings too (they keep their save in memory). Usage:
// node replay_test.mjs NATIVE_BINARY WASM_JS SCENARIO_DIR [RECORDING...]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [native, wasm, scenarioDir, ...recordings] = process.argv.slice(2);
if (!native || !wasm || !scenarioDir) {
  console.error('usage: replay_test.mjs NATIVE_BINARY WASM_JS SCENARIO_DIR');
  process.exit(2);
}

// Every file below `dir`, by path relative to it.
function files(dir) {
  const out = {};
  for (const entry of fs.readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const full = path.join(entry.path ?? entry.parentPath, entry.name);
    out[path.relative(dir, full)] = fs.readFileSync(full);
  }
  return out;
}

function run(command, args, scenarioText, root) {
  const data = path.join(root, 'data');
  const dumps = path.join(root, 'dumps');
  fs.mkdirSync(data, { recursive: true });
  fs.mkdirSync(dumps, { recursive: true });
  const scenario = path.join(root, 'scenario.scn');
  fs.writeFileSync(scenario, scenarioText.replaceAll('DUMPDIR', dumps));
  let status = 0;
  try {
    execFileSync(command, [...args, '--headless', '--data-dir', data, '--scenario', scenario,
      '--dump', path.join(dumps, 'final.json')], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    status = e.status ?? -1;
  }
  // Dumps name no folder of their own, but a scenario's text might: compare the run's output
  // with its temporary root written the same way on both sides.
  const out = {};
  for (const [name, bytes] of Object.entries({ ...files(data), ...files(dumps) }))
    out[name] = bytes.toString('latin1').replaceAll(root, 'ROOT');
  return { status, out };
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'virus-replay-'));
let failures = 0;
const scenarios = fs.readdirSync(scenarioDir).filter((f) => f.endsWith('.scn')).sort();
const sources = [...scenarios.map((f) => path.join(scenarioDir, f)), ...recordings];
for (const file of sources) {
  const name = path.basename(file);
  const text = fs.readFileSync(file, 'utf8');
  const a = run(native, [], text, path.join(tmp, name, 'native'));
  const b = run('node', ['--no-experimental-fetch', wasm], text, path.join(tmp, name, 'wasm'));
  const problems = [];
  if (a.status !== b.status) problems.push(`exit status ${a.status} native, ${b.status} wasm`);
  if (a.status !== 0 && !name.endsWith('.scn')) problems.push(`exit status ${a.status}`);
  if (!a.out['save.ini'] && name.endsWith('.scn')) problems.push('no save.ini from the native run');
  const names = new Set([...Object.keys(a.out), ...Object.keys(b.out)]);
  for (const file of [...names].sort()) {
    if (!(file in a.out)) problems.push(`${file}: only the wasm run wrote it`);
    else if (!(file in b.out)) problems.push(`${file}: only the native run wrote it`);
    else if (a.out[file] !== b.out[file]) problems.push(`${file}: differs`);
  }
  if (problems.length) {
    ++failures;
    console.log(`FAIL ${name}\n  ${problems.join('\n  ')}`);
  } else {
    console.log(`ok   ${name} (${names.size} files)`);
  }
}
fs.rmSync(tmp, { recursive: true, force: true });
if (!scenarios.length) {
  console.log('FAIL no scenarios found');
  process.exit(1);
}
process.exit(failures ? 1 : 0);
