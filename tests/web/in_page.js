// Helpers the browser tests put into every page before its own scripts run.
window.testing = {
  // FNV-1a 64, the digest of the golden files: over the red, green and blue
  // bytes of RGBA pixels (rgb true), rows top to bottom, for a frame; over
  // all bytes for sound. Two 32-bit halves; the multiplication by
  // 2^40 + 0x1b3 is split so that every step is exact.
  fnv(bytes, rgb) {
    let hi = 0xcbf29ce4, lo = 0x84222325;
    for (let i = 0; i < bytes.length; ++i) {
      if (rgb && (i & 3) === 3) continue;
      lo = (lo ^ bytes[i]) >>> 0;
      const p = lo * 0x1b3;
      hi = (Math.imul(hi, 0x1b3) + Math.floor(p / 4294967296) + (lo << 8)) >>> 0;
      lo = p >>> 0;
    }
    return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
  },
  // How much of a picture is drawn: the share of pixels that are not black
  // and the number of distinct colours.
  content(rgba) {
    let lit = 0;
    const colours = new Set();
    for (let i = 0; i < rgba.length; i += 4) {
      const c = rgba[i] | (rgba[i + 1] << 8) | (rgba[i + 2] << 16);
      if (c) ++lit;
      colours.add(c);
    }
    return { lit: lit / (rgba.length / 4), colours: colours.size };
  },
  canvasPixels() {
    const c = document.getElementById('screen');
    return c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  },
  // The pixels of a screenshot (PNG, base64) inside the canvas's box.
  async screenshotPixels(base64) {
    const image = await createImageBitmap(await (await fetch('data:image/png;base64,' + base64)).blob());
    const box = document.getElementById('screen').getBoundingClientRect();
    const scale = image.width / window.innerWidth;
    const w = Math.round(box.width * scale), h = Math.round(box.height * scale);
    const c = new OffscreenCanvas(w, h);
    const g = c.getContext('2d');
    g.drawImage(image, Math.round(box.left * scale), Math.round(box.top * scale), w, h, 0, 0, w, h);
    return g.getImageData(0, 0, w, h).data;
  },
};
