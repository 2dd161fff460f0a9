// Milliseconds of the monotonic clock, for the platform's own waits and bounds.
#pragma once

long NowMs();
