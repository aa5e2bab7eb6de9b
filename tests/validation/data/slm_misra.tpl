ptf $
$b1      $ $b2      $
