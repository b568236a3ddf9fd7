// Global program data (being written).
