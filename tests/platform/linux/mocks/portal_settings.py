'''dbusmock template: the desktop portal's settings, org.freedesktop.portal.Settings.

Parameters: "version" (1: only Read, whose answer is a variant inside a variant, as the first
version of the interface gives it; 2, the default: ReadOne as well) and "settings", a dictionary of
namespaces, each a dictionary of keys and values. GNOME's power and session delays get their
GSettings types (idle-delay uint32, sleep-inactive-*-timeout int32), the appearance's
color-scheme its portal type (uint32); other values keep the type JSON gives them. A key that is
not there is a NotFound error.

The test changes a setting as the desktop would with Change(namespace, key, JSON text of the value)
on the interface org.freedesktop.portal.Settings.Test: the value is kept and SettingChanged sent.
'''

import json

import dbus

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Settings'
SYSTEM_BUS = False

NOT_FOUND = 'org.freedesktop.portal.Error.NotFound'
TEST_IFACE = 'org.freedesktop.portal.Settings.Test'


def _typed(key, value, variant_level=0):
    if key in ('idle-delay', 'color-scheme'):
        return dbus.UInt32(value, variant_level=variant_level)
    if key.endswith('-timeout'):
        return dbus.Int32(value, variant_level=variant_level)
    if isinstance(value, str):
        return dbus.String(value, variant_level=variant_level)
    if isinstance(value, bool):
        return dbus.Boolean(value, variant_level=variant_level)
    if isinstance(value, int):
        return dbus.Int32(value, variant_level=variant_level)
    return dbus.Double(value, variant_level=variant_level)


def _lookup(self, namespace, key):
    try:
        return self.settings[str(namespace)][str(key)]
    except KeyError as e:
        raise dbus.exceptions.DBusException(f'{namespace} {key} not found', name=NOT_FOUND) from e


def _read(self, namespace, key):
    return _typed(str(key), _lookup(self, namespace, key), variant_level=1)


def _read_one(self, namespace, key):
    return _typed(str(key), _lookup(self, namespace, key))


def _change(self, namespace, key, value_json):
    value = json.loads(str(value_json))
    self.settings.setdefault(str(namespace), {})[str(key)] = value
    self.EmitSignal(MAIN_IFACE, 'SettingChanged', 'ssv',
                    [dbus.String(namespace), dbus.String(key), _typed(str(key), value)])


def load(mock, parameters):
    mock.settings = dict(parameters.get('settings', {}))
    version = int(parameters.get('version', 2))
    methods = [('Read', 'ss', 'v', _read)]
    if version >= 2:
        methods.append(('ReadOne', 'ss', 'v', _read_one))
    mock.AddMethods(MAIN_IFACE, methods)
    mock.AddProperty(MAIN_IFACE, 'version', dbus.UInt32(version))
    mock.AddMethods(TEST_IFACE, [('Change', 'sss', '', _change)])
