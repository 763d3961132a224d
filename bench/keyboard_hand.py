"""A typist's hand on the X server's own keyboard device: keys pressed and released as events of
that device (XTestFakeDeviceKeyEvent), not of XTest's own keyboard, which xdotool and the program's
synthetic keys share. Keys typed this way are what a user types on the real keyboard."""
import ctypes
import time

_x11 = ctypes.CDLL("libX11.so.6")
_xi = ctypes.CDLL("libXi.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")


class _DeviceInfo(ctypes.Structure):
    _fields_ = [("id", ctypes.c_ulong), ("type", ctypes.c_ulong), ("name", ctypes.c_char_p),
                ("num_classes", ctypes.c_int), ("use", ctypes.c_int), ("inputclassinfo", ctypes.c_void_p)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xi.XListInputDevices.restype = ctypes.POINTER(_DeviceInfo)
_xi.XListInputDevices.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
_xi.XOpenDevice.restype = ctypes.c_void_p
_xi.XOpenDevice.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xtst.XTestFakeDeviceKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.POINTER(ctypes.c_int), ctypes.c_int, ctypes.c_ulong]

_KEY_NAMES = {" ": "space", ";": "semicolon", ",": "comma", ".": "period", "-": "minus", "/": "slash",
              "'": "apostrophe", "=": "equal"}
_IS_X_EXTENSION_KEYBOARD = 3


class Hand:
    def __init__(self):
        self.display = _x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        count = ctypes.c_int()
        devices = _xi.XListInputDevices(self.display, ctypes.byref(count))
        self.device = None
        for index in range(count.value):
            info = devices[index]
            if info.use == _IS_X_EXTENSION_KEYBOARD and b"XTEST" not in info.name and "keyboard" in info.name.decode().lower():
                self.device = _xi.XOpenDevice(self.display, info.id)
                break
        if not self.device:
            raise RuntimeError("no keyboard device besides XTest's")

    def keycode(self, character):
        name = _KEY_NAMES.get(character, character)
        code = _x11.XKeysymToKeycode(self.display, _x11.XStringToKeysym(name.encode()))
        if not code:
            raise ValueError(f"no key for {character!r}")
        return code

    def key(self, code, down):
        _xtst.XTestFakeDeviceKeyEvent(self.display, self.device, code, 1 if down else 0, None, 0, 0)
        _x11.XSync(self.display, 0)

    def type(self, text, delay_ms):
        """Each key goes down at its time, one every delay_ms, and comes up halfway to the next."""
        start = time.monotonic()
        step = delay_ms / 1000.0
        for index, character in enumerate(text):
            code = self.keycode(character)
            _sleep_until(start + index * step)
            self.key(code, True)
            _sleep_until(start + index * step + step / 2)
            self.key(code, False)


def _sleep_until(moment):
    left = moment - time.monotonic()
    if left > 0:
        time.sleep(left)
