# Chain link, upper layer: the white core drawn over the lower band.
import artlib as A

s = '<rect x="0" y="3" width="130" height="12" fill="#FFFFFF"/>'
s += '<rect x="0" y="5" width="130" height="3" fill="%s" opacity="0.8"/>' % A.GOLD_LIGHT
print(A.doc(130, 18, s))
