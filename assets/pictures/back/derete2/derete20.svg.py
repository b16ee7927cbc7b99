# Clearing burst, part 1: a bright ring that widens and fades.
import artlib as A

c = 80
defs = A.radial_glow("g", "#FFFFFF", 0.0)
defs = ('<radialGradient id="g"><stop offset="0.62" stop-color="#FFF6C8" stop-opacity="0"/>'
        '<stop offset="1" stop-color="#FFF6C8" stop-opacity="0.9"/></radialGradient>')
s = '<circle cx="%d" cy="%d" r="74" fill="url(#g)"/>' % (c, c)
s += '<circle cx="%d" cy="%d" r="66" fill="none" stroke="#FFFFFF" stroke-width="10"/>' % (c, c)
s += '<circle cx="%d" cy="%d" r="66" fill="none" stroke="%s" stroke-width="3" opacity="0.8"/>' % (c, c, A.GOLD_LIGHT)
print(A.doc(160, 160, s, defs))
