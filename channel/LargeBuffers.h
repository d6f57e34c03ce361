#pragma once

namespace channel {

// Lets the C library keep and reuse the memory of large transfer buffers instead of
// handing each one back to the system when it is freed. A file received or sent over the
// channel passes through several buffers of its own size; fresh pages for every one of
// them (a page fault per 4 KiB) cost more than the copies themselves. Call once, early.
void keepLargeBuffers();

} // namespace channel
