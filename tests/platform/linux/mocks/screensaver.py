'''dbusmock template: the desktop's screen saver, org.freedesktop.ScreenSaver.

Inhibit hands out cookies, UnInhibit takes them back (an unknown cookie is an error, as on a real
desktop), SimulateUserActivity does nothing. GetInhibitions on the mock interface lists the
inhibitions in force as (cookie, application, reason).
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def _inhibit(self, application, reason):
    cookie = self.next_cookie
    self.next_cookie += 1
    self.inhibitions[cookie] = (str(application), str(reason))
    return dbus.UInt32(cookie)


def _uninhibit(self, cookie):
    if int(cookie) not in self.inhibitions:
        raise dbus.exceptions.DBusException('no inhibition with this cookie',
                                            name='org.freedesktop.DBus.Error.InvalidArgs')
    del self.inhibitions[int(cookie)]


def load(mock, parameters):
    mock.inhibitions = {}
    mock.next_cookie = int(parameters.get('FirstCookie', 4711))
    mock.AddMethods(MAIN_IFACE, [
        ('Inhibit', 'ss', 'u', _inhibit),
        ('UnInhibit', 'u', '', _uninhibit),
        ('SimulateUserActivity', '', '', ''),
    ])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(uss)')
def GetInhibitions(self):
    return [(dbus.UInt32(cookie), app, reason) for cookie, (app, reason) in sorted(self.inhibitions.items())]
