#pragma once
// Switches all log output off: every Qt category is disabled and any message that is
// still produced is discarded.
void initRootLogger();
