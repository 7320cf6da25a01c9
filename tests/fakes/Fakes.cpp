// Anchor for the fakes library; the fakes are header-only or add their own sources.
