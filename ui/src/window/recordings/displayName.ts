const TIMESTAMP_SHAPE = /^\d{2}\.\d{2}\.\d{4}T\d{2}:\d{2}$/;

/** A recording timestamp is shown with a blank for its T; any other name as it is. */
export function displayName(name: string): string {
  return TIMESTAMP_SHAPE.test(name) ? name.replace("T", " ") : name;
}
