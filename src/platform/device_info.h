#pragma once
#include <QString>

namespace platform {
// The machine identifier as the operating system reports it, or "" when there is none.
// Windows: the MachineId value under HKLM\SOFTWARE\Microsoft\SQMClient (it carries braces).
// Linux: /etc/machine-id (or the D-Bus copy). TAVLO_MACHINE_ID overrides it, so tests
// can stand in for several devices on one machine.
QString machineId();
}  // namespace platform
