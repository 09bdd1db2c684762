"""What the Lineward tests read from the replies and the program file; the
rig itself (module, Lineward, command client) is tests/support/link_rig.py.

    items = dump_items(command(b"GetZelData"))
    fields = record_fields(command(b"IniRvlComm", port_bytes(12)))
"""
import socket
import struct

from other_user import NOBODY, as_nobody  # noqa: F401


def port_bytes(number):
    return str(number).encode()


def dump_items(reply):
    """An InputDataDump as {(type, number): (value, status)} in order."""
    words = struct.unpack("<%dH" % (len(reply) // 2), reply)
    assert words[0] * 2 == len(reply), "word count %d for %d bytes" % (words[0], len(reply))
    items = []
    for i in range(1, len(words) - 2, 3):
        ident, value, status = words[i:i + 3]
        items.append(((ident & 0xFF, ident >> 8), (value, status)))
    return items


def elf_section(path, name):
    """The bytes of one named section of an ELF64 file."""
    with open(path, "rb") as f:
        data = f.read()
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def header(i):
        base = shoff + i * shentsize
        sh_name, = struct.unpack_from("<I", data, base)
        sh_offset, sh_size = struct.unpack_from("<QQ", data, base + 0x18)
        return sh_name, sh_offset, sh_size

    _, str_off, _ = header(shstrndx)
    for i in range(shnum):
        sh_name, off, size = header(i)
        end = data.index(b"\0", str_off + sh_name)
        if data[str_off + sh_name:end].decode() == name:
            return data[off:off + size]
    return None


def record_fields(reply):
    """The ModuleConfigRecord part of a record reply."""
    code, first, ctype, fmt = struct.unpack_from("<BBHH", reply, 0)
    fields = {"code": code, "first": first, "config_type": ctype, "format": fmt,
              "device_words": list(struct.unpack_from("<4H", reply, 6))}
    if len(reply) == 44:
        fields["option"] = reply[14]
        fields["low_flags"] = list(reply[15:19])
        fields["high_flags"] = list(reply[19:23])
        fields["crc_words"] = list(struct.unpack_from("<4H", reply, 24))
        fields["extra"] = struct.unpack_from("<I", reply, 32)[0]
    return fields


def dump_map(reply):
    return dict(dump_items(reply))


def send_and_close_as_nobody(port, raw, times):
    """`times` connections of user nobody to 127.0.0.1:port, each sending
    `raw` and closing at once; their local ports."""
    def clients():
        ports = []
        for _ in range(times):
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                s.connect(("127.0.0.1", port))
                ports.append(s.getsockname()[1])
                s.sendall(raw)
        return struct.pack("<%dH" % len(ports), *ports)

    got = as_nobody(clients)
    return list(struct.unpack("<%dH" % (len(got) // 2), got))

def kernel_owners(local_ports, remote_port):
    """The uid that /proc/net/tcp names for each loopback client end at one of
    `local_ports` connected to `remote_port`."""
    ends = {"0100007F:%04X" % p for p in local_ports}
    remote = "0100007F:%04X" % remote_port
    with open("/proc/net/tcp") as f:
        next(f)
        rows = [line.split() for line in f]
    return [int(r[7]) for r in rows if r[1] in ends and r[2] == remote]
