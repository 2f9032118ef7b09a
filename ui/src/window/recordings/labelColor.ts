// Every label name has a fixed colour, derived from a hash of its UTF-16 code units.

/** h = h × 31 + c over the name, in wrap-around signed 32-bit arithmetic. */
export function labelHash(name: string): number {
  let hash = 0;
  for (let index = 0; index < name.length; index += 1) {
    hash = (Math.imul(hash, 31) + name.charCodeAt(index)) | 0;
  }
  return hash;
}

/** |h| mod 360; the absolute value is taken as a double, so −2147483648 gives 128. */
export function labelHue(name: string): number {
  return Math.abs(labelHash(name)) % 360;
}

/** Dots, chip text and border, the filter menu. */
export function labelColor(name: string): string {
  return `hsl(${labelHue(name)}, 65%, 55%)`;
}

/** Chip and selected-row backgrounds. */
export function labelTint(name: string): string {
  return `hsla(${labelHue(name)}, 50%, 25%, 0.3)`;
}
