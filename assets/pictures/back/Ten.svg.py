# Chain dot, drawn on every chained cat.
import artlib as A

c = 22
defs = A.radial_glow("g", "#FFFFFF", 0.9, start=0.5)
s = '<circle cx="%d" cy="%d" r="20" fill="url(#g)"/>' % (c, c)
s += '<circle cx="%d" cy="%d" r="12" fill="#FFFFFF" %s/>' % (c, c, A.stroke_attrs(A.TEXT_BROWN, 4))
s += '<circle cx="%d" cy="%d" r="5" fill="%s"/>' % (c, c, A.GOLD_LIGHT)
print(A.doc(44, 44, s, defs))
