# Big battle cat 2: movements 2Normal, 2Gan, 2Hippari, 2Bashi.
import _bigcat_anim

print(_bigcat_anim.bigcat(2))
