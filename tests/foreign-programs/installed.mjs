// Stops with the way out when the packages of this folder were never installed.
import { existsSync } from 'node:fs';

export function requireInstalled() {
  if (!existsSync(new URL('./node_modules/.package-lock.json', import.meta.url))) {
    console.error('The foreign programs are not installed: run scripts/install-foreign-programs (scripts/test does).');
    process.exit(1);
  }
}
