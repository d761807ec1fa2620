#pragma once
// Who this device is to the backend. The identifier is settled from the machine (or the
// stored copy) before the backend is asked; the key and MAC address are what the backend
// assigns when the device authenticates, or their saved copies on the offline path.
#include <QString>

struct DeviceIdentity {
    QString id;          // machine identifier without braces
    QString key;         // assigned by the backend; "" until it answered once
    QString macAddress;  // assigned by the backend; "" until it answered once
};
