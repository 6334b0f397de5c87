/* What a port's device is, on Windows: its name. Windows keeps a USB adapter's COM number for
 * that adapter (it is stored with the adapter's serial number), so a COM name belongs to one
 * device and a reopen by the same name reaches the same device. */
#ifndef ELEXS_DEVICE_IDENTITY_H
#define ELEXS_DEVICE_IDENTITY_H

struct elexs_device_identity {
    char name[64]; /* \\.\COMn */
};

#endif
