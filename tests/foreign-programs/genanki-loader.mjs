// Module resolution hook: genanki-js's import of file-saver gets the stub beside this file.
export async function resolve(specifier, context, nextResolve) {
  if (specifier === 'file-saver') {
    return { url: new URL('./file-saver-stub.mjs', import.meta.url).href, shortCircuit: true };
  }
  return nextResolve(specifier, context);
}
