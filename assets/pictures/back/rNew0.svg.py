# The new best's sticker by the score on the result screen (Japanese).
import artlib_menus as M

print(M.new_record_badge(lang=0))
