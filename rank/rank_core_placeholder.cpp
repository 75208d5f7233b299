// Replaced by the rank-checking core.
