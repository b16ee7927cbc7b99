# Big battle cat 3: movements 3Normal, 3Gan, 3Hippari, 3Bashi.
import _bigcat_anim

print(_bigcat_anim.bigcat(3))
