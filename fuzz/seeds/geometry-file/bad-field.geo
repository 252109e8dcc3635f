[Geometry]
Value1=0a2500
Fill=9
Density=-3
