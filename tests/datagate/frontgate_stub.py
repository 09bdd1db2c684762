#!/usr/bin/env python3
# Stands in for Frontgate so that lighttpd starts: accepts and closes.
import socket

listener = socket.socket(fileno=0)
while True:
    connection, _ = listener.accept()
    connection.close()
