// How each browser test starts: it reports itself skipped (exit 77) when what
// it needs is missing, and takes the harness only where puppeteer-core and
// Chromium are there.
export const skip = (why) => {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
};

export async function loadHarness() {
  let harness;
  try {
    harness = await import('./harness.mjs');
  } catch (e) {
    skip(`puppeteer-core is not installed in tests/web (tools/install-deps.sh test): ${e.message}`);
  }
  if (!harness.findChromium()) skip('no chromium on PATH (Debian package chromium)');
  return harness;
}
