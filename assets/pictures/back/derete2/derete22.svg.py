# Clearing burst, part 3: a soft puff.
import artlib as A

s = ""
for x, y, r in ((30, 44, 22), (48, 30, 24), (62, 46, 20), (44, 52, 20)):
    s += '<circle cx="%d" cy="%d" r="%d" fill="#FFFFFF" opacity="0.92"/>' % (x, y, r)
s += '<circle cx="40" cy="32" r="7" fill="#FFFFFF"/>'
print(A.doc(88, 80, s))
