# Copies the UTF-8 text file IN to OUT as Windows' Notepad and console tools read text: every
# line ending in CR LF, and a byte-order mark first, without which Notepad in a Japanese code
# page takes the text for Shift_JIS and garbles it: cmake -DIN=... -DOUT=... -P crlf_copy.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${OUT} "${byte_order_mark}${text}")
