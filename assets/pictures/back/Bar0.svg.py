# Chain link, lower layer: a warm brown band 65 pt long (the game stretches it
# to the distance between two chained cats).
import artlib as A

print(A.doc(130, 36, '<rect x="0" y="5" width="130" height="26" rx="0" fill="%s" opacity="0.92"/>' % A.TEXT_BROWN))
