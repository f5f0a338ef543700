// The program's embedded images live in the user-interface library. It is a
// static library, so the linker keeps the registration of its resources only
// when something calls it: every class that shows an embedded image calls
// init_resources() before its first use.
#pragma once

// Registers the resources under ":/" once per process; later calls do nothing.
void init_resources();
