#pragma once

namespace orvane::tapcorder {

// Makes SIGTERM, SIGINT and SIGHUP ask for a stop, like the stop line, and ignores SIGPIPE so
// that a reader gone from the event pipe does not cost the recording. Returns a descriptor
// that becomes readable at the first such signal (-1 if none could be made). For the helper's
// process only: it changes process-wide signal dispositions.
int installStopSignals();

}  // namespace orvane::tapcorder
